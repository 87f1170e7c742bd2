#pragma once
// Builds the bytes of an enhanced metafile record by record; the header is
// written last, when bounds, sizes and counts are known.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

namespace kesp::emf {

class RecordBuilder {
 public:
  explicit RecordBuilder(uint32_t type);
  RecordBuilder& u8(uint8_t v);
  RecordBuilder& u16(uint16_t v);
  RecordBuilder& u32(uint32_t v);
  RecordBuilder& i32(int32_t v) { return u32(uint32_t(v)); }
  RecordBuilder& f32(float v);
  RecordBuilder& rectl(const QRect& r);  // left, top, right, bottom
  RecordBuilder& pointl(const QPoint& p) { return i32(p.x()).i32(p.y()); }
  RecordBuilder& bytes(const QByteArray& b);
  RecordBuilder& pad4();
  qsizetype size() const { return d_.size(); }
  // Overwrites a 32-bit value at a byte offset already written.
  void patch(qsizetype off, uint32_t v);
  // The finished record, its size field filled in and padded to 4 bytes.
  QByteArray take();

 private:
  QByteArray d_;
};

struct EmfHeaderFields {
  QRect bounds{0, 0, 0, 0};  // inclusive device pixels; an empty QRect writes 0,0,-1,-1
  QRect frame;               // 0.01 mm, right and bottom as the frame's far edges
  QSize device;              // pixels
  QSize millimeters;
  QSize micrometers;
  uint16_t handles = 1;
};

class EmfWriter {
 public:
  void Add(const QByteArray& record) {
    body_.append(record);
    ++records_;
  }
  void Add(RecordBuilder& b) { Add(b.take()); }
  // Header, records and EOF as one metafile.
  QByteArray Finish(const EmfHeaderFields& h);
  void Clear() {
    body_.clear();
    records_ = 0;
  }

 private:
  QByteArray body_;
  uint32_t records_ = 0;
};

}  // namespace kesp::emf
