/*
 * Serializes metafile records as little-endian bytes and assembles them into one metafile. A
 * RecordBuilder starts with the type and a zero size; take pads to 4 bytes, writes the length at
 * offset 4 and hands the bytes out, leaving the builder empty. EmfWriter collects the records, and
 * Finish puts a 108-byte header in front and an EOF record behind them, at the offsets
 * ReadEmfHeader reads.
 */
#include "render/emf/emf_writer.h"

#include <QtEndian>
#include <cstring>

#include "render/emf/emf_records.h"

namespace kesp::emf {

RecordBuilder::RecordBuilder(uint32_t type) {
  u32(type);
  u32(0);  // size, filled in by take()
}

RecordBuilder& RecordBuilder::u8(uint8_t v) {
  d_.append(char(v));
  return *this;
}

RecordBuilder& RecordBuilder::u16(uint16_t v) {
  uchar b[2];
  qToLittleEndian<quint16>(v, b);
  d_.append(reinterpret_cast<const char*>(b), 2);
  return *this;
}

RecordBuilder& RecordBuilder::u32(uint32_t v) {
  uchar b[4];
  qToLittleEndian<quint32>(v, b);
  d_.append(reinterpret_cast<const char*>(b), 4);
  return *this;
}

RecordBuilder& RecordBuilder::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

RecordBuilder& RecordBuilder::rectl(const QRect& r) {
  return i32(r.left()).i32(r.top()).i32(r.right()).i32(r.bottom());
}

RecordBuilder& RecordBuilder::bytes(const QByteArray& b) {
  d_.append(b);
  return *this;
}

RecordBuilder& RecordBuilder::pad4() {
  while (d_.size() % 4) d_.append('\0');
  return *this;
}

void RecordBuilder::patch(qsizetype off, uint32_t v) {
  // An offset beyond the bytes already written is ignored.
  if (off + 4 <= d_.size()) qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(d_.data()) + off);
}

QByteArray RecordBuilder::take() {
  pad4();
  patch(4, uint32_t(d_.size()));
  QByteArray out;
  out.swap(d_);
  return out;
}

QByteArray EmfWriter::Finish(const EmfHeaderFields& h) {
  RecordBuilder eof(EMR_EOF);
  // Type, size and these three fields make the 20 bytes stored last.
  eof.u32(0).u32(16).u32(20);  // no palette entries; offset; size of this record
  const QByteArray eofRec = eof.take();

  RecordBuilder hdr(EMR_HEADER);
  if (h.bounds.isEmpty()) hdr.i32(0).i32(0).i32(-1).i32(-1);
  else hdr.rectl(h.bounds);
  hdr.i32(h.frame.left()).i32(h.frame.top());
  // left + width is one past QRect::right(), so a 21000 x 29700 frame at 0,0 is written as
  // 0,0,21000,29700.
  hdr.i32(h.frame.left() + h.frame.width()).i32(h.frame.top() + h.frame.height());
  hdr.u32(kSignature).u32(0x10000);
  const qsizetype bytesOff = hdr.size();
  hdr.u32(0);                    // bytes, patched below
  hdr.u32(records_ + 2);         // header and EOF included
  hdr.u16(h.handles).u16(0);
  hdr.u32(0).u32(0).u32(0);      // no description, no palette
  hdr.i32(h.device.width()).i32(h.device.height());
  hdr.i32(h.millimeters.width()).i32(h.millimeters.height());
  hdr.u32(0).u32(0).u32(0);      // no pixel format, no OpenGL
  hdr.u32(uint32_t(h.micrometers.width())).u32(uint32_t(h.micrometers.height()));
  // The header is already a multiple of 4 bytes, so take adds no padding and total stays exact.
  const qsizetype total = hdr.size() + body_.size() + eofRec.size();
  hdr.patch(bytesOff, uint32_t(total));
  QByteArray out = hdr.take();
  out.reserve(total);
  out.append(body_);
  out.append(eofRec);
  return out;
}

}  // namespace kesp::emf
