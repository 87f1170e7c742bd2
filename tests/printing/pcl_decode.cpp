/*
 * Reads a PCL byte stream in two passes: Next cuts it into tokens (plain byte runs, ESC E resets,
 * UEL sequences, parameterized commands and other two-byte escapes), and a reader then interprets
 * the token list. ScanPclPageStates replays page-setup commands over the whole stream and records
 * what is in force at each raster start. DecodePcl expects a fixed header, then splits pages at
 * form feeds and turns raster rows into 1-bit rows with UnpackBits and UndeltaRow. A tokenizing
 * error stops either reader before it looks at any token.
 */
#include "tests/printing/pcl_decode.h"

#include <cctype>
#include <cstdlib>

namespace kesp::test {
namespace {

// One token; a combined escape yields one Command token per parameter, each with the escape's
// start, the shared group characters and an upper-cased terminator.
struct TToken {
  enum Kind { Bytes, Reset, Uel, Command, Other } kind = Bytes;
  size_t start = 0, end = 0;  // byte range in the stream
  char g1 = 0, g2 = 0, term = 0;
  int value = 0;
  std::string payload;  // W data
};

TToken Simple(TToken::Kind kind, size_t start, size_t end) {
  TToken t;
  t.kind = kind;
  t.start = start;
  t.end = end;
  return t;
}

// Reads one token at pos; false at the end of data or on malformed input.
bool Next(const std::string& d, size_t& pos, std::vector<TToken>& out, std::string* error) {
  if (pos >= d.size()) return false;
  size_t start = pos;
  if (d[pos] != '\x1B') {
    while (pos < d.size() && d[pos] != '\x1B') ++pos;
    TToken t;
    t.kind = TToken::Bytes;
    t.start = start;
    t.end = pos;
    out.push_back(t);
    return true;
  }
  if (pos + 1 >= d.size()) {
    *error = "ESC am Ende";
    return false;
  }
  char c1 = d[pos + 1];
  if (c1 == 'E') {
    pos += 2;
    out.push_back(Simple(TToken::Reset, start, pos));
    return true;
  }
  if (c1 == '%') {
    // A UEL runs to the first X after the ESC, as in ESC%-12345X.
    size_t x = d.find('X', pos);
    if (x == std::string::npos) {
      *error = "UEL ohne Ende";
      return false;
    }
    pos = x + 1;
    out.push_back(Simple(TToken::Uel, start, pos));
    return true;
  }
  // Parameterized escape: for ESC*b2m10W... c1 is '*' and c2 'b', then 2m and 10W become two
  // Command tokens with terms M and W. An ESC with a group character but nothing after it falls
  // through to Other.
  if (c1 >= 0x21 && c1 <= 0x2F && pos + 2 < d.size()) {
    char c2 = d[pos + 2];
    pos += 3;
    for (;;) {
      size_t vstart = pos;
      while (pos < d.size() && (std::isdigit(static_cast<unsigned char>(d[pos])) || d[pos] == '+' ||
                                d[pos] == '-' || d[pos] == '.'))
        ++pos;
      if (pos >= d.size()) {
        *error = "Befehl ohne Ende";
        return false;
      }
      char p = d[pos++];
      TToken t;
      t.kind = TToken::Command;
      t.start = start;
      t.g1 = c1;
      t.g2 = c2;
      // atoi reads the leading integer only, so 1.5 gives 1.
      t.value = std::atoi(d.substr(vstart, pos - 1 - vstart).c_str());
      t.term = static_cast<char>(std::toupper(static_cast<unsigned char>(p)));
      if (t.term == 'W') {
        // W carries that many data bytes right after its terminator; they go into payload and are
        // skipped, so data bytes that look like ESC are never parsed.
        if (t.value < 0 || pos + t.value > d.size()) {
          *error = "Rasterdaten zu kurz";
          return false;
        }
        t.payload = d.substr(pos, t.value);
        pos += t.value;
      }
      t.end = pos;
      out.push_back(t);
      // A lowercase terminator chains another parameter of the same group; upper case or @ ends
      // the escape.
      if (std::isupper(static_cast<unsigned char>(p)) || p == '@') break;
    }
    return true;
  }
  pos += 2;
  out.push_back(Simple(TToken::Other, start, pos));
  return true;
}

bool Is(const TToken& t, char g1, char g2, char term) {
  return t.kind == TToken::Command && t.g1 == g1 && t.g2 == g2 && t.term == term;
}

}  // namespace

// Mode 2 rows: a control byte 0..127 copies the next c+1 bytes, -1..-127 repeats the next byte 1-c
// times (0xFE 0xAA gives three 0xAA), -128 does nothing. Short input just stops; the result is
// padded with zeros or cut to width bytes.
std::vector<uint8_t> UnpackBits(const std::vector<uint8_t>& data, size_t width) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < data.size()) {
    int8_t c = static_cast<int8_t>(data[i++]);
    if (c >= 0) {
      for (int k = 0; k <= c && i < data.size(); ++k) out.push_back(data[i++]);
    } else if (c != -128) {
      if (i < data.size()) out.insert(out.end(), static_cast<size_t>(1 - c), data[i++]);
    }
  }
  out.resize(width, 0);
  return out;
}

// Mode 3 rows start from the seed row. Each command byte holds count-1 in its top three bits and
// an offset in the low five, counted from where the last replacement ended; offset 31 adds
// following bytes until one is below 255. Example: 0x22 skips 2 bytes and replaces the next 2.
// Bytes past the seed's length are read but dropped.
std::vector<uint8_t> UndeltaRow(const std::vector<uint8_t>& data, const std::vector<uint8_t>& seed) {
  std::vector<uint8_t> out = seed;
  size_t pos = 0, i = 0;
  while (i < data.size()) {
    uint8_t cmd = data[i++];
    int count = (cmd >> 5) + 1;
    size_t offset = cmd & 31;
    if (offset == 31) {
      uint8_t b;
      do {
        b = i < data.size() ? data[i++] : 0;
        offset += b;
      } while (b == 255);
    }
    pos += offset;
    for (int k = 0; k < count && i < data.size(); ++k, ++pos)
      if (pos < out.size()) out[pos] = data[i++];
      else ++i;
  }
  return out;
}

// Bit 7 of each byte is the leftmost pixel; points outside the rows or the width count as white.
bool TPclPage::Black(int x, int y) const {
  if (y < 0 || y >= static_cast<int>(rows.size()) || x < 0 || x >= width) return false;
  return rows[y][x / 8] & (0x80 >> (x % 8));
}

QImage TPclPage::ToImage() const {
  QImage img(width, height, QImage::Format_Mono);
  // Index 0 is white and 1 black, so set bits show as black; fill(0) leaves rows missing from rows
  // white.
  img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  img.fill(0);
  for (int y = 0; y < height && y < static_cast<int>(rows.size()); ++y)
    std::copy(rows[y].begin(), rows[y].begin() + std::min<size_t>(rows[y].size(), img.bytesPerLine()),
              img.scanLine(y));
  return img;
}

bool ScanPclPageStates(const std::string& d, std::vector<TPclPageState>& pages,
                       std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  std::vector<TToken> tokens;
  size_t pos = 0;
  while (pos < d.size())
    if (!Next(d, pos, tokens, error)) return false;
  TPclPageState state;
  bool inRaster = false;
  for (const TToken& t : tokens) {
    if (t.kind == TToken::Reset) {
      state = TPclPageState{};
      inRaster = false;
    } else if (Is(t, '&', 'l', 'H')) {
      if (t.value > 0) state.paperSource = t.value;  // 0 only ejects the page
    } else if (Is(t, '&', 'l', 'A')) {
      state.pageSize = t.value;
    } else if (Is(t, '&', 'l', 'O')) {
      state.orientation = t.value;
    } else if (Is(t, '*', 'r', 'A')) {
      // Only the first raster start after a form feed or raster end adds a page.
      if (!inRaster) pages.push_back(state);
      inRaster = true;
    } else if (Is(t, '*', 'r', 'B') || Is(t, '*', 'r', 'C')) {
      inRaster = false;
    } else if (t.kind == TToken::Bytes && d.compare(t.start, 1, "\f") == 0) {
      inRaster = false;
    }
  }
  return true;
}

bool DecodePcl(const std::string& d, TPclJob& job, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  std::vector<TToken> tokens;
  size_t pos = 0;
  while (pos < d.size())
    if (!Next(d, pos, tokens, error)) return false;
  size_t i = 0;
  // header: UEL, PJL, reset, duplex, resolution
  if (i < tokens.size() && tokens[i].kind == TToken::Uel) {
    job.uel = true;
    ++i;
  }
  if (i < tokens.size() && tokens[i].kind == TToken::Bytes) ++i;  // PJL line
  if (i < tokens.size() && tokens[i].kind == TToken::Reset) {
    job.reset = true;
    ++i;
  }
  if (i < tokens.size() && Is(tokens[i], '&', 'l', 'S')) job.duplex = tokens[i++].value;
  if (i < tokens.size() && Is(tokens[i], '*', 't', 'R')) job.dpi = tokens[i++].value;
  // Page bytes are measured from here; with nothing after the header it points at the end.
  size_t cursor = i < tokens.size() ? tokens[i].start : d.size();
  for (;;) {
    // the end of the job
    size_t j = i;
    if (j < tokens.size() && tokens[j].kind == TToken::Reset) {
      job.endReset = true;
      return true;
    }
    if (j >= tokens.size()) {
      *error = "Job ohne Ende";
      return false;
    }
    // bytes before the page up to its first own command
    while (j < tokens.size() && !Is(tokens[j], '&', 'l', 'A') && !Is(tokens[j], '&', 'l', 'O')) ++j;
    if (j >= tokens.size()) {
      *error = "Seite ohne Seitenformat";
      return false;
    }
    TPclPage page;
    page.before = d.substr(cursor, tokens[j].start - cursor);
    i = j;
    bool inRaster = false;
    int mode = 0;
    std::vector<uint8_t> seed;
    size_t pageEnd = d.size();
    for (; i < tokens.size(); ++i) {
      const TToken& t = tokens[i];
      if (Is(t, '&', 'l', 'A')) page.pageSizeCode = t.value;
      else if (Is(t, '&', 'l', 'O')) page.orientation = t.value;
      else if (Is(t, '*', 't', 'R')) page.dpi = t.value;
      else if (Is(t, '*', 'r', 'S')) page.width = t.value;
      else if (Is(t, '*', 'r', 'T')) page.height = t.value;
      else if (Is(t, '*', 'r', 'A')) {
        inRaster = true;
        // The seed is a zero row of (width + 7) / 8 bytes, 3 for a width of 20, so the width must
        // be set before the raster starts.
        seed.assign((page.width + 7) / 8, 0);
      } else if (Is(t, '*', 'b', 'M')) mode = t.value;
      else if (Is(t, '*', 'b', 'Y')) {
        // Skipped rows are added blank and the seed is cleared, so the next delta row starts from
        // zeros.
        for (int k = 0; k < t.value; ++k) page.rows.emplace_back((page.width + 7) / 8, 0);
        std::fill(seed.begin(), seed.end(), 0);
      } else if (Is(t, '*', 'b', 'W')) {
        if (!inRaster) {
          *error = "Rasterdaten außerhalb der Grafik";
          return false;
        }
        std::vector<uint8_t> data(t.payload.begin(), t.payload.end());
        std::vector<uint8_t> row;
        if (mode == 0) {
          row = data;
          row.resize(seed.size(), 0);
        } else if (mode == 2) {
          row = UnpackBits(data, seed.size());
        } else if (mode == 3) {
          row = UndeltaRow(data, seed);
        } else {
          *error = "unbekannte Kompression";
          return false;
        }
        page.rows.push_back(row);
        seed = row;
      } else if (Is(t, '*', 'r', 'C') || Is(t, '*', 'r', 'B')) {
        inRaster = false;
        mode = 0;
      } else if (t.kind == TToken::Bytes && !inRaster && d[t.start] == '\f') {
        pageEnd = t.start + 1;
        if (t.end == t.start + 1) ++i;  // otherwise the rest belongs to the next page
        break;
      } else if (!(t.kind == TToken::Command && t.g1 == '*' && t.g2 == 'p')) {
        if (!(Is(t, '*', 'r', 'F'))) {
          *error = "unerwarteter Befehl in der Seite";
          return false;
        }
      }
    }
    // Rows never sent are added blank up to the declared height; extra rows are kept.
    while (static_cast<int>(page.rows.size()) < page.height)
      page.rows.emplace_back((page.width + 7) / 8, 0);
    for (const auto& r : page.rows)
      for (uint8_t b : r) page.blackPixels += __builtin_popcount(b);
    job.pages.push_back(std::move(page));
    cursor = pageEnd;
  }
}

}  // namespace kesp::test
