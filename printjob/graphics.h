#pragma once
// Pictures as the print file stores them: the bytes of a BMP file, a JFIF
// file or an enhanced metafile, kept exactly as read and written back
// unchanged. Loading checks the structure and reads the dimensions; pixels
// are decoded by the renderer, which may keep its decoded image in Cache.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "printjob/streams.h"
#include "printjob/types.h"

namespace kesp {

class TGraphic {
 public:
  virtual ~TGraphic();
  // "TBitmap", "TJPEGImage" or "TMetafile": the class name stored in picture records.
  virtual const char* ClassName() const = 0;
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  bool Empty() const { return !fData || fData->empty(); }
  // Size in pixels (metafiles: their frame at 96 pixels per inch).
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  // The picture file's bytes. They never change in place: copies of a
  // picture (Clone) share them, loading new bytes gives the picture its own.
  const std::string& Data() const;
  int64_t DataSize() const { return fData ? static_cast<int64_t>(fData->size()) : 0; }

  // Takes the bytes of one picture file after checking them (EInvalidGraphic).
  // Empty bytes make an empty picture.
  void LoadFromBytes(std::string bytes);
  // Reads count bytes from s and loads them.
  void LoadFromStream(TStream& s, int64_t count);
  // Writes the picture file's bytes.
  void SaveToStream(TStream& s) const;

  // Slot for the renderer's decoded image; dropped when the bytes change.
  mutable std::shared_ptr<void> Cache;

 protected:
  TGraphic() = default;
  TGraphic(const TGraphic& o) : fData(o.fData), fWidth(o.fWidth), fHeight(o.fHeight) {}
  // Checks the bytes and sets the dimensions; throws EInvalidGraphic.
  virtual void Check(std::string_view bytes) = 0;

  std::shared_ptr<const std::string> fData;
  int fWidth = 0;
  int fHeight = 0;
};

// A Windows BMP file.
class TBitmap : public TGraphic {
 public:
  TBitmap() = default;
  const char* ClassName() const override { return "TBitmap"; }
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBitmap>(*this); }
  int BitCount() const { return fBitCount; }

  static std::unique_ptr<TBitmap> FromFileBytes(std::string bytes);
  // A white 24-bit bitmap of w x h pixels.
  static std::unique_ptr<TBitmap> CreateBlank(int w, int h);
  // Reads one BMP file from the stream position to its own end.
  void LoadBmpFromStream(TStream& s);
  // Length of the BMP file at p (at most avail bytes), from its headers;
  // throws EInvalidGraphic when it is not a sound BMP file.
  static int64_t BmpFileLength(const uint8_t* p, int64_t avail);

  TBitmap(const TBitmap&) = default;

 protected:
  void Check(std::string_view bytes) override;

 private:
  int fBitCount = 0;
};

// A JFIF (JPEG) file.
class TJPEGImage : public TGraphic {
 public:
  TJPEGImage() = default;
  const char* ClassName() const override { return "TJPEGImage"; }
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TJPEGImage>(*this); }
  static std::unique_ptr<TJPEGImage> FromFileBytes(std::string bytes);
  TJPEGImage(const TJPEGImage&) = default;

 protected:
  void Check(std::string_view bytes) override;
};

// An enhanced metafile (EMF).
class TMetafile : public TGraphic {
 public:
  TMetafile() = default;
  const char* ClassName() const override { return "TMetafile"; }
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }
  static std::unique_ptr<TMetafile> FromFileBytes(std::string bytes);
  TMetafile(const TMetafile&) = default;

  // From the metafile header: bounds in device pixels, frame in 0.01 mm,
  // the reference device in pixels and in millimetres.
  TRect Bounds() const { return fBounds; }
  TRect Frame() const { return fFrame; }
  int DeviceWidth() const { return fDevice[0]; }
  int DeviceHeight() const { return fDevice[1]; }
  int MillimetersWidth() const { return fMillimeters[0]; }
  int MillimetersHeight() const { return fMillimeters[1]; }
  // Frame size in 0.01 mm.
  int MMWidth() const { return fFrame.right - fFrame.left; }
  int MMHeight() const { return fFrame.bottom - fFrame.top; }

 protected:
  void Check(std::string_view bytes) override;

 private:
  TRect fBounds, fFrame;
  int fDevice[2] = {0, 0};
  int fMillimeters[2] = {0, 0};
};

// A new, empty picture of the named class; EClassNotFound for other names.
std::unique_ptr<TGraphic> CreateGraphic(std::string_view className);

// Picture record: class name string, i32 data length d, d bytes. A record
// starting with "BM" is a plain BMP file read to its own end. d <= 0 gives
// an empty picture of the class.
std::unique_ptr<TGraphic> ReadPictureRecord(TStream& s);
void WritePictureRecord(TStream& s, const TGraphic& g);
// Bytes WritePictureRecord writes.
int64_t PictureRecordSize(const TGraphic& g);

}  // namespace kesp
