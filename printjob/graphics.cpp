/*
 * Checks picture files and keeps them as raw bytes. Each class's Check walks the BMP headers, the
 * JPEG marker segments up to the first scan, or the EMF header and record chain, sets the pixel
 * size, and throws EInvalidGraphic with a reason. LoadFromBytes runs Check before it takes the
 * bytes. A picture record pairs a class name with a length-prefixed byte block. ReadPictureRecord
 * also accepts a bare BMP file and finds its end from the parsed headers.
 */
#include "printjob/graphics.h"

#include <cmath>

#include "common/cp1252.h"

namespace kesp {

namespace {

// Little-endian readers. The caller must make sure the bytes exist.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Reinterprets the value as signed, so a stored 0xFFFFFF9C becomes -100. A negative BMP height
// marks rows stored from the top.
int32_t LeI32(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }
// JPEG segment lengths and frame sizes are big-endian.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

[[noreturn]] void BadBitmap(const std::string& why) {
  throw EInvalidGraphic("Bitmap ist ungültig: " + why);
}
[[noreturn]] void BadJpeg(const std::string& why) {
  throw EInvalidGraphic("JPEG-Bild ist ungültig: " + why);
}
[[noreturn]] void BadMetafile(const std::string& why) {
  throw EInvalidGraphic("Metadatei ist ungültig: " + why);
}

// Pictures larger than this many pixels are refused.
constexpr int64_t kMaxPixels = int64_t(1) << 28;
// Limit on each side, shared by ParseBmp and CreateBlank.
constexpr int64_t kMaxSide = 65535;

struct BmpInfo {
  int64_t width = 0, height = 0;
  int bitCount = 0;
  int64_t end = 0;  // bytes the headers and pixel data need
};

// Reads the 14-byte file header and then an info header of hdrSize bytes. Size 12 has 16-bit
// dimensions and 3-byte palette entries. Sizes 16 to 124 have 32-bit dimensions and 4-byte
// entries.
BmpInfo ParseBmp(const uint8_t* p, int64_t n) {
  if (n < 26) BadBitmap("zu kurz");
  if (p[0] != 'B' || p[1] != 'M') BadBitmap("Kennung BM fehlt");
  uint32_t offBits = Le32(p + 10);
  uint32_t hdrSize = Le32(p + 14);
  BmpInfo bi;
  uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
  int paletteEntry = 4;
  int planes;
  if (hdrSize == 12) {
    bi.width = Le16(p + 18);
    bi.height = Le16(p + 20);
    planes = Le16(p + 22);
    bi.bitCount = Le16(p + 24);
    paletteEntry = 3;
  } else if (hdrSize >= 16 && hdrSize <= 124) {
    // Each optional field below is read only when hdrSize covers it. With n ≥ 14 + hdrSize, those
    // bytes exist.
    if (n < 14 + static_cast<int64_t>(hdrSize) || n < 14 + 16) BadBitmap("Kopf unvollständig");
    bi.width = LeI32(p + 18);
    bi.height = LeI32(p + 22);
    planes = Le16(p + 26);
    bi.bitCount = Le16(p + 28);
    if (hdrSize >= 20) compression = Le32(p + 30);
    if (hdrSize >= 24) sizeImage = Le32(p + 34);
    if (hdrSize >= 36) clrUsed = Le32(p + 46);
  } else {
    BadBitmap("unbekannte Kopfgröße " + std::to_string(hdrSize));
  }
  if (14 + static_cast<int64_t>(hdrSize) > n) BadBitmap("Kopf unvollständig");
  if (planes != 1) BadBitmap("Ebenenzahl " + std::to_string(planes));
  switch (bi.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: BadBitmap("Farbtiefe " + std::to_string(bi.bitCount));
  }
  // Rows may run top-down, so sizes are checked on the absolute height. That value replaces
  // bi.height before the return.
  int64_t absHeight = bi.height < 0 ? -bi.height : bi.height;
  if (bi.width <= 0 || absHeight == 0) BadBitmap("Größe 0");
  // Both sides are at most 65535, so the product cannot overflow int64.
  if (bi.width > kMaxSide || absHeight > kMaxSide || bi.width * absHeight > kMaxPixels)
    BadBitmap("zu groß (" + std::to_string(bi.width) + " x " + std::to_string(absHeight) + ")");
  bool rle = false;
  switch (compression) {
    case 0: break;                                  // BI_RGB
    case 1: rle = bi.bitCount == 8; if (!rle) BadBitmap("RLE8 bei falscher Farbtiefe"); break;
    case 2: rle = bi.bitCount == 4; if (!rle) BadBitmap("RLE4 bei falscher Farbtiefe"); break;
    case 3: case 6:                                 // BI_BITFIELDS, BI_ALPHABITFIELDS
      if (bi.bitCount != 16 && bi.bitCount != 32) BadBitmap("Bitfelder bei falscher Farbtiefe");
      break;
    default: BadBitmap("Kompression " + std::to_string(compression));
  }
  if (rle && bi.height < 0) BadBitmap("RLE von oben nach unten");
  int64_t masks = 0;
  // With a 40-byte header the bitfield masks follow the header as separate entries, 3 or 4 of 4
  // bytes each. Larger headers contain them.
  if (hdrSize == 40 && (compression == 3 || compression == 6)) masks = compression == 3 ? 12 : 16;
  int64_t colors = 0;
  if (bi.bitCount <= 8) {
    // clrUsed 0 means a full palette. Example: 8 bits gives 256 entries, which is 1024 bytes with
    // 4-byte entries.
    colors = clrUsed ? clrUsed : (int64_t(1) << bi.bitCount);
    if (colors > 256) BadBitmap("Palette zu groß");
  }
  int64_t headers = 14 + hdrSize + masks + colors * paletteEntry;
  // An offset of 0 falls back to the computed end of the headers.
  int64_t start = offBits ? static_cast<int64_t>(offBits) : headers;
  if (start < 14 + static_cast<int64_t>(hdrSize) || start > n) BadBitmap("Bildversatz ungültig");
  int64_t pixels;
  if (rle) {
    // RLE data has no fixed row size, so sizeImage is its only length.
    if (sizeImage == 0) BadBitmap("RLE ohne Datengröße");
    pixels = sizeImage;
  } else {
    // Rows are padded to 4 bytes. Example: width 10 at 24 bits gives (240 + 31) / 32 = 8 words, so
    // 32 bytes per row.
    int64_t stride = ((bi.width * bi.bitCount + 31) / 32) * 4;
    pixels = stride * absHeight;
  }
  bi.end = start + pixels;
  if (bi.end > n) BadBitmap("Bilddaten unvollständig");
  bi.height = absHeight;
  return bi;
}

}  // namespace

// ---------------------------------------------------------------- TGraphic

TGraphic::~TGraphic() = default;

// A function-local static lets an empty picture return a reference without allocating.
const std::string& TGraphic::Data() const {
  static const std::string empty;
  return fData ? *fData : empty;
}

// Check runs before fData is replaced, so a throwing Check leaves the earlier bytes and Cache in
// place. Empty bytes skip Check.
void TGraphic::LoadFromBytes(std::string bytes) {
  if (bytes.empty()) {
    fData.reset();
    fWidth = fHeight = 0;
  } else {
    Check(bytes);
    fData = std::make_shared<const std::string>(std::move(bytes));
  }
  Cache.reset();
}

void TGraphic::LoadFromStream(TStream& s, int64_t count) {
  // The count is checked against the stream before count bytes are allocated.
  s.RequireRemaining(count);
  std::string bytes(static_cast<size_t>(count), '\0');
  s.ReadBuffer(bytes.data(), count);
  LoadFromBytes(std::move(bytes));
}

void TGraphic::SaveToStream(TStream& s) const {
  const std::string& bytes = Data();
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ----------------------------------------------------------------- TBitmap

int64_t TBitmap::BmpFileLength(const uint8_t* p, int64_t avail) {
  // bfSize is used only if it lies between the computed end and avail. Otherwise, for example when
  // bfSize is 0, the computed end is used.
  BmpInfo bi = ParseBmp(p, avail);
  uint32_t bfSize = Le32(p + 2);
  if (bfSize >= bi.end && bfSize <= avail) return bfSize;
  return bi.end;
}

void TBitmap::Check(std::string_view bytes) {
  BmpInfo bi = ParseBmp(Bytes(bytes), static_cast<int64_t>(bytes.size()));
  fWidth = static_cast<int>(bi.width);
  fHeight = static_cast<int>(bi.height);
  fBitCount = bi.bitCount;
}

void TBitmap::LoadBmpFromStream(TStream& s) {
  int64_t avail = s.Remaining();
  int64_t pos = s.Position();
  int64_t len;
  // A memory stream is parsed where it lies. Otherwise the header bytes are peeked and the
  // position restored, so LoadFromStream reads the file from its first byte.
  if (uint8_t* mem = s.Memory()) {
    len = BmpFileLength(mem + pos, avail);
  } else {
    // The headers tell the length; they lie within the first 138 bytes.
    uint8_t head[14 + 124] = {};
    s.ReadBuffer(head, std::min<int64_t>(avail, sizeof head));
    s.SetPosition(pos);
    // ParseBmp reads no byte beyond 14 + hdrSize, which is at most 138. The full avail is still
    // passed so the length checks see the real stream size.
    len = BmpFileLength(head, avail);
  }
  LoadFromStream(s, len);
}

std::unique_ptr<TBitmap> TBitmap::FromFileBytes(std::string bytes) {
  auto b = std::make_unique<TBitmap>();
  b->LoadFromBytes(std::move(bytes));
  return b;
}

std::unique_ptr<TBitmap> TBitmap::CreateBlank(int w, int h) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) BadBitmap("Größe");
  // Example: w = 3 gives (72 + 31) / 32 = 3 words, so 12 bytes per row. Nine bytes are set to 0xFF
  // and three padding bytes stay zero.
  int64_t stride = ((int64_t(w) * 24 + 31) / 32) * 4;
  int64_t pixels = stride * h;
  // 54 bytes is the 14-byte file header plus the 40-byte info header, which matches the offset and
  // header size written below.
  std::string b(static_cast<size_t>(54 + pixels), '\0');
  auto put16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height stores rows from the bottom up, as ParseBmp expects for uncompressed data.
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(pixels));
  put32(38, 3780);  // 96 dpi
  put32(42, 3780);
  for (int64_t y = 0; y < h; ++y)
    std::memset(b.data() + 54 + y * stride, 0xFF, static_cast<size_t>(w) * 3);
  return FromFileBytes(std::move(b));
}

// -------------------------------------------------------------- TJPEGImage

void TJPEGImage::Check(std::string_view bytes) {
  const uint8_t* p = Bytes(bytes);
  int64_t n = static_cast<int64_t>(bytes.size());
  // Walks the marker segments after the start-of-image marker until the start-of-scan segment. The
  // scan itself is not checked.
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) BadJpeg("SOI-Marke fehlt");
  int64_t pos = 2;
  bool haveFrame = false;
  for (;;) {
    if (pos >= n) BadJpeg("Daten enden vor dem Bildinhalt");
    // Stray bytes before a marker: the JPEG library skips them with a
    // warning and decodes the picture, so they are passed over here too.
    while (pos < n && p[pos] != 0xFF) ++pos;
    if (pos >= n) BadJpeg("Daten enden vor dem Bildinhalt");
    while (pos < n && p[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) BadJpeg("Daten enden vor dem Bildinhalt");
    uint8_t m = p[pos++];
    // Standalone markers carry no length field, so scanning resumes at the next byte.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a segment
    if (m == 0xD8) BadJpeg("doppelte SOI-Marke");
    if (m == 0xD9) BadJpeg("EOI vor den Bilddaten");
    if (pos + 2 > n) BadJpeg("Segment unvollständig");
    // The length counts its own two bytes, so pos + len lands on the next marker.
    int64_t len = Be16(p + pos);
    if (len < 2 || pos + len > n) BadJpeg("Segmentlänge ungültig");
    // Start-of-frame markers are 0xC0–0xCF except the three other table and extension markers in
    // that range.
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (len < 8) BadJpeg("SOF-Segment zu kurz");
      // The frame segment holds the length, a precision byte, then height, width and the component
      // count, so the offsets are 3, 5 and 7 from pos.
      int h = Be16(p + pos + 3), w = Be16(p + pos + 5), comps = p[pos + 7];
      if (w == 0 || h == 0) BadJpeg("Bildgröße 0");
      // Each component takes 3 bytes after the 8-byte frame head.
      if (comps < 1 || comps > 4 || len < 8 + 3 * comps) BadJpeg("Farbkomponenten ungültig");
      if (int64_t(w) * h > kMaxPixels) BadJpeg("zu groß");
      fWidth = w;
      fHeight = h;
      haveFrame = true;
    } else if (m == 0xDA) {
      if (!haveFrame) BadJpeg("Bilddaten ohne SOF-Segment");
      return;  // the scan follows; its coding is the decoder's business
    }
    pos += len;
  }
}

std::unique_ptr<TJPEGImage> TJPEGImage::FromFileBytes(std::string bytes) {
  auto j = std::make_unique<TJPEGImage>();
  j->LoadFromBytes(std::move(bytes));
  return j;
}

// --------------------------------------------------------------- TMetafile

void TMetafile::Check(std::string_view bytes) {
  const uint8_t* p = Bytes(bytes);
  int64_t n = static_cast<int64_t>(bytes.size());
  // 88 bytes is the shortest header accepted. The header record starts at offset 0, has type 1,
  // and its size is at offset 4.
  if (n < 88) BadMetafile("zu kurz");
  if (Le32(p) != 1) BadMetafile("EMR_HEADER fehlt");
  int64_t hdr = Le32(p + 4);
  if (hdr < 88 || hdr > n || hdr % 4) BadMetafile("Kopfgröße ungültig");
  if (Le32(p + 40) != 0x464D4520) BadMetafile("Signatur \" EMF\" fehlt");
  int64_t total = Le32(p + 48);
  // Only the first total bytes are walked. Bytes after them are kept but not checked.
  if (total < hdr || total > n) BadMetafile("Gesamtgröße ungültig");
  fBounds = {LeI32(p + 8), LeI32(p + 12), LeI32(p + 16), LeI32(p + 20)};
  fFrame = {LeI32(p + 24), LeI32(p + 28), LeI32(p + 32), LeI32(p + 36)};
  fDevice[0] = LeI32(p + 72);
  fDevice[1] = LeI32(p + 76);
  fMillimeters[0] = LeI32(p + 80);
  fMillimeters[1] = LeI32(p + 84);
  // The records must tile the metafile and end with EMR_EOF.
  int64_t pos = 0;
  uint32_t lastType = 0;
  while (pos < total) {
    if (pos + 8 > total) BadMetafile("Datensatz unvollständig");
    uint32_t type = Le32(p + pos);
    int64_t size = Le32(p + pos + 4);
    if (size < 8 || size % 4 || pos + size > total)
      BadMetafile("Datensatzlänge ungültig bei Byte " + std::to_string(pos));
    if (pos > 0 && type == 1) BadMetafile("zweiter EMR_HEADER");
    lastType = type;
    pos += size;
    // The walk stops at the first EMR_EOF record, and any records after it are not examined.
    if (type == 14) break;  // EMR_EOF
  }
  if (lastType != 14) BadMetafile("EMR_EOF fehlt");
  // Converts 0.01 mm to pixels at 96 per inch, with 2540 hundredths per inch. Example: a frame
  // 21000 wide gives 21000 × 96 / 2540 = 793.7, rounded to 794.
  auto toPixels = [](int64_t hundredthMM) {
    return static_cast<int>(std::llround(static_cast<double>(hundredthMM) * 96.0 / 2540.0));
  };
  fWidth = toPixels(static_cast<int64_t>(fFrame.right) - fFrame.left);
  fHeight = toPixels(static_cast<int64_t>(fFrame.bottom) - fFrame.top);
}

std::unique_ptr<TMetafile> TMetafile::FromFileBytes(std::string bytes) {
  auto m = std::make_unique<TMetafile>();
  m->LoadFromBytes(std::move(bytes));
  return m;
}

// ---------------------------------------------------------- picture records

std::unique_ptr<TGraphic> CreateGraphic(std::string_view className) {
  if (className == "TBitmap") return std::make_unique<TBitmap>();
  if (className == "TJPEGImage") return std::make_unique<TJPEGImage>();
  if (className == "TMetafile") return std::make_unique<TMetafile>();
  // Only the first 64 bytes of an unknown name go into the exception.
  std::string shown(className.substr(0, 64));
  throw EClassNotFound(Cp1252ToUtf8(shown));
}

std::unique_ptr<TGraphic> ReadPictureRecord(TStream& s) {
  // Peeks two bytes and rewinds. Stream bytes starting with "BM" mean a bare BMP file instead of a
  // class-name record.
  uint8_t head[2] = {0, 0};
  int64_t pos = s.Position();
  if (s.Remaining() >= 2) {
    s.ReadBuffer(head, 2);
    s.SetPosition(pos);
  }
  if (head[0] == 'B' && head[1] == 'M') {
    auto bmp = std::make_unique<TBitmap>();
    bmp->LoadBmpFromStream(s);
    return bmp;
  }
  std::string name = s.ReadString();
  auto g = CreateGraphic(name);
  int32_t d = s.ReadI32();
  // A length of 0 or less reads no data and leaves the picture empty.
  if (d > 0) g->LoadFromStream(s, d);
  return g;
}

void WritePictureRecord(TStream& s, const TGraphic& g) {
  s.WriteString(g.ClassName());
  s.WriteI32(static_cast<int32_t>(g.DataSize()));
  g.SaveToStream(s);
}

int64_t PictureRecordSize(const TGraphic& g) {
  // Must stay in step with WritePictureRecord: 4 bytes with the name string, the name, the 4-byte
  // length and the data. Example: a 1000-byte TBitmap gives 4 + 7 + 4 + 1000 = 1015.
  return 4 + static_cast<int64_t>(std::strlen(g.ClassName())) + 4 + g.DataSize();
}

}  // namespace kesp
