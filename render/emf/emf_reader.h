#pragma once
// Bounds-checked access to the bytes of an enhanced metafile: the header and
// the sequence of records. Nothing here trusts a length or an offset that the
// file states; every read outside the data yields zero and a false flag.
#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <cstdint>
#include <optional>

namespace kesp {

// What the header record of a metafile says.
struct EmfHeader {
  QRect bounds;          // inclusive bounds of the drawing, reference-device pixels
  QRect frame;           // inclusive picture frame, 0.01 mm
  QSize device;          // reference device size in pixels
  QSize millimeters;     // reference device size in millimetres
  QSize micrometers;     // the same in micrometres (0 when the header has none)
  uint32_t bytes = 0;    // size of the metafile as the header states it
  uint32_t records = 0;  // number of records as the header states it
  uint16_t handles = 0;  // size of the object table (index 0 is reserved)
  uint32_t headerSize = 0;

  // Reference-device pixels per 0.01 mm along x and y (always positive).
  double PixelsPerHimetricX() const;
  double PixelsPerHimetricY() const;
  // The frame in reference-device pixels; falls back to the bounds when the
  // frame is empty. Empty when neither describes an area.
  QRectF FrameInDevice() const;
  // Frame size in 0.01 mm (falls back to the bounds converted to 0.01 mm).
  QSizeF FrameSizeHimetric() const;
};

// Reads and validates the header: record type 1, " EMF" signature, sane sizes.
// Returns nothing for data that is not an enhanced metafile.
std::optional<EmfHeader> ReadEmfHeader(const QByteArray& data);

// Size of the picture in pixels at the given resolution, from its frame (as a
// picture class reports Width and Height). Empty for a non-metafile.
QSize EmfPixelSize(const QByteArray& data, double dpi = 96.0);

namespace emf {

// A view of one record's bytes. Reads past the end yield 0 and clear ok().
class RecordView {
 public:
  RecordView() = default;
  RecordView(const uchar* p, uint32_t size) : p_(p), size_(size) {}

  uint32_t size() const { return size_; }
  bool ok() const { return ok_; }
  bool has(uint64_t off, uint64_t len) const { return off + len <= size_; }

  uint8_t u8(uint32_t off) const;
  uint16_t u16(uint32_t off) const;
  int16_t i16(uint32_t off) const { return int16_t(u16(off)); }
  uint32_t u32(uint32_t off) const;
  int32_t i32(uint32_t off) const { return int32_t(u32(off)); }
  float f32(uint32_t off) const;
  QRect rectl(uint32_t off) const;  // left, top, right, bottom as stored
  QPoint pointl(uint32_t off) const;
  // Pointer to [off, off + len) or nullptr when outside the record.
  const uchar* bytes(uint64_t off, uint64_t len) const;

 private:
  const uchar* p_ = nullptr;
  uint32_t size_ = 0;
  mutable bool ok_ = true;
};

// Walks the records of a metafile. Stops at the end of the data, at the size
// the header states, at a record whose length is below 8 or runs past the end,
// and after the EOF record.
class RecordIterator {
 public:
  explicit RecordIterator(const QByteArray& data);
  // Advances to the next record; false when there is none.
  bool Next(uint32_t& type, RecordView& view);
  uint32_t offset() const { return current_; }
  bool damaged() const { return damaged_; }

 private:
  const uchar* p_;
  uint32_t end_;
  uint32_t pos_ = 0;
  uint32_t current_ = 0;
  bool done_ = false;
  bool damaged_ = false;
};

}  // namespace emf
}  // namespace kesp
