#pragma once
// Picture components: bitmap (200), shared picture link (201), outside
// picture (202), JPEG (203), metafile (204), any picture (205), chart (214).
#include <memory>

#include "printjob/component.h"
#include "printjob/graphics.h"

namespace kesp {

class TExternalGraphic;

// Common base of the picture kinds with a target rectangle.
class TGDIPlusPageComponent : public TPageComponent {
 public:
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetDim(int l, int t, int w, int h) { NoteModelChanged(); fLeft = l; fTop = t; fWidth = w; fHeight = h; }

 protected:
  explicit TGDIPlusPageComponent(uint8_t typ) : TPageComponent(typ) {}
  void ReadRect(TStream& s);
  void WriteRect(TStream& s) const;

  int32_t fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
};

// 200: a bitmap; the record holds a complete BMP file.
class TDrawBitmap : public TGDIPlusPageComponent {
 public:
  TDrawBitmap() : TGDIPlusPageComponent(kTypBitmap) {}
  const TBitmap* Bitmap() const { return fBitmap.get(); }
  // Keeps a copy converted to 24 bits per pixel (through the conversion hook).
  void SetBitmap(const TBitmap* value);

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override;

 private:
  std::unique_ptr<TBitmap> fBitmap;
};

// 201: a reference to one of the job's shared pictures.
class TLinkDrawBitmap : public TGDIPlusPageComponent {
 public:
  explicit TLinkDrawBitmap(TDruckJob* job) : TGDIPlusPageComponent(kTypLinkBitmap), fJob(job) {}
  int BitmapPtr() const { return fBitmapPtr; }
  void SetBitmapPtr(int v);
  // The shared picture, or nullptr when the index is outside the list.
  const TGraphic* Graphic() const;

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return 21; }

 private:
  TDruckJob* fJob;
  int32_t fBitmapPtr = -1;
};

// 202: a picture supplied from outside the job by key; the picture lives in
// the job's outside picture cache.
class TLinkDrawExternalBitmap : public TGDIPlusPageComponent {
 public:
  TLinkDrawExternalBitmap() : TGDIPlusPageComponent(kTypExternalBitmap) {}
  int BaseKey() const { return fBaseKey; }
  int SubKey() const { return fSubKey; }
  int SubKeyForSave() const { return fSubKeyForSave; }
  void SetBaseKey(int v) { NoteModelChanged(); fBaseKey = v; }
  void SetSubKey(int v) { NoteModelChanged(); fSubKey = v; }
  void SetSubKeyForSave(int v) { NoteModelChanged(); fSubKeyForSave = v; }

  // Finds or fetches the cache entry (never nullptr while the component is on a page).
  TExternalGraphic* DatenHolen();
  // The picture of the cache entry (fetched when needed), or nullptr.
  const TGraphic* Graphic();

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  void IsLoaded() override { DatenHolen(); }
  int64_t GetStreamSize() override { return 28; }

 private:
  int32_t fBaseKey = -1, fSubKey = -1, fSubKeyForSave = -1;
};

// 203: a JPEG picture.
class TDrawJpeg : public TGDIPlusPageComponent {
 public:
  TDrawJpeg() : TGDIPlusPageComponent(kTypJpeg) {}
  const TJPEGImage* Jpeg() const { return fJpeg.get(); }
  void SetJpeg(const TJPEGImage* value);
  // Re-encodes the picture through the JPEG hook (unchanged when none is installed).
  void reorg();

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override;

 private:
  std::unique_ptr<TJPEGImage> fJpeg;
};

// 204: an enhanced metafile, stored zlib-compressed.
class TDrawMetafile : public TPageComponent {
 public:
  TDrawMetafile() : TPageComponent(kTypMetafile) {}
  const TMetafile* Metafile() const { return fMetafile.get(); }
  void SetMetafile(const TMetafile* value);
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetDim(int l, int t, int w, int h) { NoteModelChanged(); fLeft = l; fTop = t; fWidth = w; fHeight = h; }
  // The stored (compressed) bytes of the metafile.
  const std::string& StoredBytes();

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override;

 private:
  std::unique_ptr<TMetafile> fMetafile;
  std::string fStored;  // compressed form, made when first needed
  int32_t fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
};

// 205: a picture of any supported class, stored as a picture record.
class TDrawGraphic : public TGDIPlusPageComponent {
 public:
  TDrawGraphic() : TGDIPlusPageComponent(kTypGraphic) {}
  const TGraphic* Graphic() const { return fGraphic.get(); }
  void SetGraphic(const TGraphic* value);

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override;

 private:
  std::unique_ptr<TGraphic> fGraphic;
};

// 214: a chart drawn from the job's chart host; the record is the type code alone.
class TDrawChart : public TGDIPlusPageComponent {
 public:
  TDrawChart() : TGDIPlusPageComponent(kTypChart) {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream& s) override { s.WriteU8(kTypChart); }
  int64_t GetStreamSize() override { return 1; }
};

}  // namespace kesp
