#include "render/pictures/pngwriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <new>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kesp {

namespace {

void Put32(QByteArray& out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

void Chunk(QByteArray& out, const char type[4], const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  const qsizetype start = out.size();
  out.append(type, 4);
  if (size) out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const uint32_t crc =
      libdeflate_crc32(0, out.constData() + start, static_cast<size_t>(out.size() - start));
  Put32(out, crc);
}

// Up to 256 colours and each pixel's index; false beyond 256.
class TPalette {
 public:
  bool Index(QRgb c, uint8_t& index) {
    c &= 0xFFFFFFu;
    if (c == fLast && fHaveLast) {
      index = fLastIndex;
      return true;
    }
    uint32_t h = (c * 2654435761u) >> 23;  // 9 bits: 512 slots
    for (;;) {
      Slot& s = fSlots[h];
      if (!s.used) {
        if (fColours.size() >= 256) return false;
        s.used = true;
        s.colour = c;
        s.index = static_cast<uint8_t>(fColours.size());
        fColours.push_back(c);
        break;
      }
      if (s.colour == c) break;
      h = (h + 1) & 511u;
    }
    fLast = c;
    fLastIndex = index = fSlots[h].index;
    fHaveLast = true;
    return true;
  }
  const std::vector<QRgb>& Colours() const { return fColours; }

 private:
  struct Slot {
    bool used = false;
    uint8_t index = 0;
    QRgb colour = 0;
  };
  std::array<Slot, 512> fSlots{};
  std::vector<QRgb> fColours;
  QRgb fLast = 0;
  uint8_t fLastIndex = 0;
  bool fHaveLast = false;
};

}  // namespace

QByteArray EncodePngFast(const QImage& source) {
  if (source.isNull()) return QByteArray();
  const QImage img = source.format() == QImage::Format_RGB32 ? source
                                                              : source.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  // rows of palette indexes, each after its filter byte (0: none)
  std::vector<uint8_t> raw(static_cast<size_t>(h) * (static_cast<size_t>(w) + 1));
  TPalette palette;
  bool indexed = true;
  for (int y = 0; y < h && indexed; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* row = raw.data() + static_cast<size_t>(y) * (static_cast<size_t>(w) + 1);
    *row++ = 0;
    for (int x = 0; x < w; ++x)
      if (!palette.Index(line[x], row[x])) {
        indexed = false;
        break;
      }
  }
  int colourType = 3;
  if (!indexed) {
    // 24-bit rows with the Up filter (2): the same pixel as the row above is 0
    colourType = 2;
    const size_t stride = static_cast<size_t>(w) * 3;
    raw.assign(static_cast<size_t>(h) * (stride + 1), 0);
    std::vector<uint8_t> prev(stride, 0), cur(stride);
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        cur[3 * x] = static_cast<uint8_t>(qRed(line[x]));
        cur[3 * x + 1] = static_cast<uint8_t>(qGreen(line[x]));
        cur[3 * x + 2] = static_cast<uint8_t>(qBlue(line[x]));
      }
      uint8_t* row = raw.data() + static_cast<size_t>(y) * (stride + 1);
      row[0] = 2;
      for (size_t i = 0; i < stride; ++i) row[1 + i] = static_cast<uint8_t>(cur[i] - prev[i]);
      prev.swap(cur);
    }
  }

  // libdeflate at a fast level: the same bytes for the same pixels on every
  // run and thread (ISA-L's level 1 is faster, but chose other, equally
  // valid matches now and then when pages were encoded on several threads).
  // Pages are mostly white, the rows of the Up filter mostly zeros.
  thread_local const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(2), &libdeflate_free_compressor);
  if (!compressor) throw std::bad_alloc();
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  const size_t packedSize =
      libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), packed.data(), packed.size());
  if (packedSize == 0) throw std::bad_alloc();

  QByteArray out;
  out.reserve(static_cast<qsizetype>(packedSize + 1024));
  out.append("\x89PNG\r\n\x1a\n", 8);
  uint8_t ihdr[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                      uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                      8, uint8_t(colourType), 0, 0, 0};
  Chunk(out, "IHDR", ihdr, sizeof ihdr);
  if (indexed) {
    std::vector<uint8_t> plte;
    for (QRgb c : palette.Colours()) {
      plte.push_back(static_cast<uint8_t>(qRed(c)));
      plte.push_back(static_cast<uint8_t>(qGreen(c)));
      plte.push_back(static_cast<uint8_t>(qBlue(c)));
    }
    Chunk(out, "PLTE", plte.data(), plte.size());
  }
  // IDAT chunks of at most 1 MB each
  constexpr size_t kMaxChunk = 1 << 20;
  for (size_t at = 0; at < packedSize; at += kMaxChunk)
    Chunk(out, "IDAT", packed.data() + at, std::min(kMaxChunk, packedSize - at));
  Chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace kesp
