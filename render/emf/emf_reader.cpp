/*
 * Parses and validates the header record of an enhanced metafile, derives the picture's frame in
 * reference-device pixels and in 0.01 mm, and walks the records that follow. Every field is read
 * through a RecordView, which returns zero for offsets outside its bytes. RecordIterator calls
 * ReadEmfHeader first and stops walking at the byte count the header states. The scale factors
 * fall back from micrometres to millimetres to 96 pixels per inch, so they stay positive.
 */
#include "render/emf/emf_reader.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

#include "render/emf/emf_records.h"

namespace kesp {

namespace {
constexpr uint32_t kMinHeaderSize = 88;  // up to and including szlMillimeters
}

double EmfHeader::PixelsPerHimetricX() const {
  // Micrometres divided by 10 give 0.01 mm: 1920 pixels over 508000 micrometres yields 1920 /
  // 50800, about 0.0378.
  if (micrometers.width() > 0 && device.width() > 0)
    return device.width() / (micrometers.width() / 10.0);
  if (millimeters.width() > 0 && device.width() > 0)
    return device.width() / (millimeters.width() * 100.0);
  // 96 pixels per inch, an inch being 2540 units of 0.01 mm.
  return 96.0 / 2540.0;
}

double EmfHeader::PixelsPerHimetricY() const {
  if (micrometers.height() > 0 && device.height() > 0)
    return device.height() / (micrometers.height() / 10.0);
  if (millimeters.height() > 0 && device.height() > 0)
    return device.height() / (millimeters.height() * 100.0);
  return 96.0 / 2540.0;
}

QRectF EmfHeader::FrameInDevice() const {
  const double fw = double(frame.right()) - frame.left();
  const double fh = double(frame.bottom()) - frame.top();
  // The frame's right and bottom are far edges, so the width is right - left with no +1.
  if (fw > 0 && fh > 0) {
    const double sx = PixelsPerHimetricX(), sy = PixelsPerHimetricY();
    return QRectF(frame.left() * sx, frame.top() * sy, fw * sx, fh * sy);
  }
  // Bounds are inclusive, hence +1: 0,0,99,49 gives 100 x 50, while 0,0,-1,-1 gives 0 and falls
  // through to an empty rectangle.
  const double bw = double(bounds.right()) - bounds.left() + 1;
  const double bh = double(bounds.bottom()) - bounds.top() + 1;
  if (bw > 0 && bh > 0) return QRectF(bounds.left(), bounds.top(), bw, bh);
  return QRectF();
}

QSizeF EmfHeader::FrameSizeHimetric() const {
  const double fw = double(frame.right()) - frame.left();
  const double fh = double(frame.bottom()) - frame.top();
  if (fw > 0 && fh > 0) return QSizeF(fw, fh);
  const QRectF dev = FrameInDevice();
  if (dev.isEmpty()) return QSizeF();
  return QSizeF(dev.width() / PixelsPerHimetricX(), dev.height() / PixelsPerHimetricY());
}

std::optional<EmfHeader> ReadEmfHeader(const QByteArray& data) {
  if (data.size() < int(kMinHeaderSize)) return std::nullopt;
  emf::RecordView v(reinterpret_cast<const uchar*>(data.constData()),
                    uint32_t(std::min<qsizetype>(data.size(), 0x7fffffff)));
  if (v.u32(0) != emf::EMR_HEADER) return std::nullopt;
  const uint32_t size = v.u32(4);
  // A header claiming more bytes than the data holds is rejected, not truncated.
  if (size < kMinHeaderSize || size > uint32_t(data.size()) || size % 4 != 0) return std::nullopt;
  if (v.u32(40) != emf::kSignature) return std::nullopt;
  EmfHeader h;
  h.headerSize = size;
  h.bounds = v.rectl(8);
  h.frame = v.rectl(24);
  h.bytes = v.u32(48);
  h.records = v.u32(52);
  h.handles = v.u16(56);
  h.device = QSize(v.i32(72), v.i32(76));
  h.millimeters = QSize(v.i32(80), v.i32(84));
  // Micrometre fields exist only in headers of at least 108 bytes; a non-positive one becomes an
  // invalid QSize, which fails the > 0 tests above.
  if (size >= 108) h.micrometers = QSize(v.i32(100), v.i32(104));
  if (h.micrometers.width() <= 0 || h.micrometers.height() <= 0) h.micrometers = QSize();
  // A stated total below the header size is replaced by the data size, so the iterator can still
  // reach later records.
  if (h.bytes < size) h.bytes = uint32_t(std::min<qsizetype>(data.size(), 0x7ffffff0));
  return h;
}

QSize EmfPixelSize(const QByteArray& data, double dpi) {
  const auto h = ReadEmfHeader(data);
  if (!h) return QSize();
  const QSizeF s = h->FrameSizeHimetric();
  if (s.isEmpty()) return QSize();
  return QSize(int(std::lround(s.width() * dpi / 2540.0)),
               int(std::lround(s.height() * dpi / 2540.0)));
}

namespace emf {

const uchar* RecordView::bytes(uint64_t off, uint64_t len) const {
  // has adds in 64 bits, so off + len cannot wrap; ok_ stays false once cleared, so one check
  // after many reads is enough.
  if (!has(off, len)) {
    ok_ = false;
    return nullptr;
  }
  return p_ + off;
}

uint8_t RecordView::u8(uint32_t off) const {
  const uchar* b = bytes(off, 1);
  return b ? *b : 0;
}

uint16_t RecordView::u16(uint32_t off) const {
  const uchar* b = bytes(off, 2);
  return b ? qFromLittleEndian<quint16>(b) : 0;
}

uint32_t RecordView::u32(uint32_t off) const {
  const uchar* b = bytes(off, 4);
  return b ? qFromLittleEndian<quint32>(b) : 0;
}

float RecordView::f32(uint32_t off) const {
  const uint32_t bits = u32(off);
  float f;
  std::memcpy(&f, &bits, 4);
  return std::isfinite(f) ? f : 0.0f;
}

QRect RecordView::rectl(uint32_t off) const {
  // QRect stores left/top/right/bottom, which matches RECTL exactly.
  return QRect(QPoint(i32(off), i32(off + 4)), QPoint(i32(off + 8), i32(off + 12)));
}

QPoint RecordView::pointl(uint32_t off) const { return QPoint(i32(off), i32(off + 4)); }

RecordIterator::RecordIterator(const QByteArray& data)
    : p_(reinterpret_cast<const uchar*>(data.constData())),
      end_(uint32_t(std::min<qsizetype>(data.size(), 0x7ffffff0))) {
  if (const auto h = ReadEmfHeader(data)) {
    if (h->bytes < end_) end_ = h->bytes;
  } else {
    done_ = true;
  }
}

bool RecordIterator::Next(uint32_t& type, RecordView& view) {
  // end_ stays far below the 32-bit limit, so pos_ + 8 cannot overflow; leftover bytes too short
  // for a record mark damage, while an exact end does not.
  if (done_ || pos_ + 8 > end_) {
    if (!done_ && pos_ != end_) damaged_ = true;
    done_ = true;
    return false;
  }
  type = qFromLittleEndian<quint32>(p_ + pos_);
  const uint32_t size = qFromLittleEndian<quint32>(p_ + pos_ + 4);
  if (size < 8 || size > end_ - pos_) {
    damaged_ = true;
    done_ = true;
    return false;
  }
  view = RecordView(p_ + pos_, size);
  current_ = pos_;
  pos_ += size;
  // Bytes behind EOF are ignored without marking damage.
  if (type == EMR_EOF) done_ = true;
  return true;
}

}  // namespace emf
}  // namespace kesp
