/*
 * Turns page images into a PCL 5 raster stream. Each page is reduced row by row to one bit per
 * pixel, each row is encoded in whichever of two compressions is shorter, and the page's commands
 * and rows are gathered in a buffer and written in one call. The seed row and compression mode are
 * reset at every page start, while the paper source in force carries across pages. BeginJob must
 * precede the pages and EndJob follow them, and any short write throws.
 */
#include "device/pcl_writer.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"
#include "device/paper.h"

namespace kesp {
namespace {

// Ordered dithering: thresholds 2..254 from an 8x8 Bayer matrix, so that pure
// black always prints and pure white never does.
struct TDither {
  uint8_t t[8][8];
  TDither() {
    static const uint8_t bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) t[y][x] = static_cast<uint8_t>(bayer[y][x] * 4 + 2);
  }
};
const TDither kDither;

bool AllBytes(const uint8_t* p, size_t n, uint8_t v) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != v) return false;
  return true;
}

// Mirrors the bit order by swapping nibbles, then bit pairs, then single bits, so 0x01 becomes
// 0x80; used to read LSB-first mono images.
uint8_t Reverse(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// Repeats of 2 to 128 equal bytes become the header 1 - run and the byte, so two 7s give 0xFF
// 0x07. Other bytes go in literal groups of up to 128 behind count - 1, each group ending before
// three equal bytes so they can start a run.
void PclPackBits(const uint8_t* row, int len, std::vector<uint8_t>& out) {
  out.clear();
  int i = 0;
  while (i < len) {
    int run = 1;
    while (i + run < len && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(1 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    int start = i;
    while (i < len && i - start < 128) {
      if (i + 2 < len && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
    }
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), row + start, row + i);
  }
}

// Only bytes that differ from the seed are sent, in groups of at most 8. Each command byte holds
// count - 1 in its top three bits and the offset from the end of the previous group in its low
// five. An offset of 31 or more adds 255s and a remainder: an offset of 300 gives 31, then 255,
// then 14.
void PclDeltaRow(const uint8_t* row, const uint8_t* seed, int len, std::vector<uint8_t>& out) {
  out.clear();
  int pos = 0;
  int i = 0;
  while (i < len) {
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < len && j - i < 8 && row[j] != seed[j]) ++j;
    int count = j - i;
    int offset = i - pos;
    out.push_back(static_cast<uint8_t>(((count - 1) << 5) | std::min(offset, 31)));
    if (offset >= 31) {
      int rest = offset - 31;
      while (rest >= 255) {
        out.push_back(255);
        rest -= 255;
      }
      out.push_back(static_cast<uint8_t>(rest));
    }
    out.insert(out.end(), row + i, row + j);
    pos = j;
    i = j;
  }
}

void TPclWriter::Put(std::string_view s) { fBuf.append(s.data(), s.size()); }

// ('&', 'l', 26, 'A') gives ESC&l26A.
void TPclWriter::PutNumber(char prefix1, char prefix2, int value, char terminator) {
  char tmp[32];
  int n = std::snprintf(tmp, sizeof tmp, "\x1B%c%c%d%c", prefix1, prefix2, value, terminator);
  fBuf.append(tmp, n);
}

void TPclWriter::BeginJob(const TPclJobSetup& job) {
  // A zero or negative resolution falls back to 300. The header is written at once, not with the
  // first page.
  fDpi = job.dpi > 0 ? job.dpi : 300;
  fPages = 0;
  fSource = -1;
  fBuf.clear();
  Put("\x1B%-12345X@PJL ENTER LANGUAGE=PCL\r\n");
  Put("\x1B" "E");
  if (job.duplex >= 0) PutNumber('&', 'l', std::clamp(job.duplex, 0, 2), 'S');
  PutNumber('*', 't', fDpi, 'R');
  qint64 n = fOut.write(fBuf.data(), static_cast<qint64>(fBuf.size()));
  if (n != static_cast<qint64>(fBuf.size())) throw EWriteError("Fehler beim Schreiben der Druckdaten");
  fBytes += n;
  fBuf.clear();
}

void TPclWriter::RowBits(const QImage& image, int y, uint8_t* out) const {
  const int w = image.width();
  const int bytes = (w + 7) / 8;
  // Column k of every byte uses threshold k and the threshold row repeats every 8 scanlines, so
  // the pattern tiles in 8x8 cells aligned to the image.
  const uint8_t* th = kDither.t[y & 7];
  const uchar* line = image.constScanLine(y);
  switch (image.format()) {
    case QImage::Format_Grayscale8:
      for (int bx = 0; bx < bytes; ++bx) {
        const uint8_t* p = line + bx * 8;
        int n = std::min(8, w - bx * 8);
        if (n == 8) {  // runs of white or black need no dithering
          uint64_t eight;
          std::memcpy(&eight, p, 8);
          if (eight == ~uint64_t(0)) {
            out[bx] = 0;
            continue;
          }
          if (eight == 0) {
            out[bx] = 0xFF;
            continue;
          }
        }
        uint8_t b = 0;
        for (int k = 0; k < n; ++k)
          if (p[k] < th[k]) b |= static_cast<uint8_t>(0x80 >> k);
        out[bx] = b;
      }
      break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
      const uint32_t* p = reinterpret_cast<const uint32_t*>(line);
      for (int bx = 0; bx < bytes; ++bx) {
        int n = std::min(8, w - bx * 8);
        uint8_t b = 0;
        for (int k = 0; k < n; ++k) {
          uint32_t c = p[bx * 8 + k];
          // Luminance with weights 77, 150 and 29 out of 256: pure red gives 255 * 77 >> 8 = 76.
          uint32_t gray = (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29) >> 8;
          if (gray < th[k]) b |= static_cast<uint8_t>(0x80 >> k);
        }
        out[bx] = b;
      }
      break;
    }
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
      // A set bit is black in PCL; find which colour index is the darker one.
      bool invert = false;
      const auto ct = image.colorTable();
      // If index 0 is the darker colour, a clear bit means black, so each byte is inverted.
      if (ct.size() >= 2) invert = qGray(ct[0]) < qGray(ct[1]);
      for (int bx = 0; bx < bytes; ++bx) {
        uint8_t b = line[bx];
        if (image.format() == QImage::Format_MonoLSB) b = Reverse(b);
        out[bx] = invert ? static_cast<uint8_t>(~b) : b;
      }
      // Padding bits past the width are cleared so they never print. For a width of 10 the last
      // byte keeps only its top two bits (0xC0).
      if (w % 8) out[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
      break;
    }
    default:
      break;  // converted by the caller
  }
}

void TPclWriter::EncodeRow(const uint8_t* row, int bytes) {
  int len = bytes;
  while (len > 0 && row[len - 1] == 0) --len;
  PclPackBits(row, len, fMode2);
  PclDeltaRow(row, fSeed.data(), bytes, fMode3);
  // a change of mode costs about four bytes
  size_t cost2 = fMode2.size() + (fMode == 2 ? 0 : 4);
  size_t cost3 = fMode3.size() + (fMode == 3 ? 0 : 4);
  // Ties go to mode 2. With mode 2 in effect, a 20-byte delta row costs 24 and loses to a 23-byte
  // PackBits row.
  int mode = cost3 < cost2 ? 3 : 2;
  const std::vector<uint8_t>& data = mode == 3 ? fMode3 : fMode2;
  char tmp[40];
  int n;
  if (mode != fMode)
    n = std::snprintf(tmp, sizeof tmp, "\x1B*b%dm%zuW", mode, data.size());
  else
    n = std::snprintf(tmp, sizeof tmp, "\x1B*b%zuW", data.size());
  fBuf.append(tmp, n);
  fBuf.append(reinterpret_cast<const char*>(data.data()), data.size());
  fMode = mode;
  // The seed is updated whichever mode was sent, since the next row's delta is taken against this
  // one.
  std::memcpy(fSeed.data(), row, bytes);
}

void TPclWriter::WritePage(const QImage& source, const TPclPageSetup& page,
                           std::string_view before) {
  QImage converted;
  const QImage* img = &source;
  switch (source.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      break;
    default:
      converted = source.convertToFormat(QImage::Format_Grayscale8);
      img = &converted;
      break;
  }
  const int w = img->width(), h = img->height();
  const int bytes = (w + 7) / 8;
  fBuf.clear();
  fBuf.reserve(static_cast<size_t>(bytes) * h / 8 + 256);
  Put(before);
  // Tray first, then paper size, as the CUPS PCL driver sends them.
  if (page.paperSource > 0 && page.paperSource != fSource) {
    PutNumber('&', 'l', page.paperSource, 'H');
    fSource = page.paperSource;
  }
  if (auto f = PaperFormat(page.paperCode); f && f->pclCode > 0) PutNumber('&', 'l', f->pclCode, 'A');
  PutNumber('&', 'l', page.landscape ? 1 : 0, 'O');
  PutNumber('*', 't', fDpi, 'R');
  Put("\x1B*r0F");
  PutNumber('*', 'r', w, 'S');
  PutNumber('*', 'r', h, 'T');
  Put("\x1B*p0x0Y");
  Put("\x1B*r1A");
  // Mode 0 makes the first encoded row of each page carry its mode.
  fMode = 0;
  fSeed.assign(bytes, 0);
  std::vector<uint8_t> row(bytes);
  int blank = 0;
  const bool gray = img->format() == QImage::Format_Grayscale8;
  const bool rgb = img->depth() == 32;
  for (int y = 0; y < h; ++y) {
    const uchar* line = img->constScanLine(y);
    // Grey and 32-bit rows of all 0xFF are taken as white without dithering, and in 32-bit rows
    // alpha must also be 0xFF. All other rows are dithered and count as blank when no bit is set.
    bool white = (gray && AllBytes(line, w, 0xFF)) || (rgb && AllBytes(line, size_t(w) * 4, 0xFF));
    if (!white) {
      RowBits(*img, y, row.data());
      white = AllBytes(row.data(), bytes, 0);
    }
    if (white) {
      ++blank;
      continue;
    }
    // Blank rows go out as one vertical move just before the next inked row. Blank rows after the
    // last inked row are never sent.
    if (blank) {
      PutNumber('*', 'b', blank, 'Y');  // also clears the seed row
      std::fill(fSeed.begin(), fSeed.end(), 0);
      blank = 0;
    }
    EncodeRow(row.data(), bytes);
  }
  Put("\x1B*rC");
  Put("\f");
  qint64 n = fOut.write(fBuf.data(), static_cast<qint64>(fBuf.size()));
  if (n != static_cast<qint64>(fBuf.size())) throw EWriteError("Fehler beim Schreiben der Druckdaten");
  fBytes += n;
  ++fPages;
  fBuf.clear();
}

void TPclWriter::EndJob() {
  static const char tail[] = "\x1B" "E" "\x1B%-12345X";
  qint64 n = fOut.write(tail, sizeof tail - 1);
  if (n != static_cast<qint64>(sizeof tail - 1))
    throw EWriteError("Fehler beim Schreiben der Druckdaten");
  fBytes += n;
}

}  // namespace kesp
