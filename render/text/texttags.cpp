/*
 * Interprets the inline codes of text components. ScanTextTag cuts a "<...>" code out of the text,
 * and ProcessTextTag matches it against font, colour, position and drawing codes. A match changes
 * the canvas font, the shared text state or the running x and y. With draw off, the same codes
 * still move positions and change fonts but paint nothing. Number parsing and hex colours serve
 * both the codes and the helpers for marks, lines, rectangles and pictures.
 */
#include "render/text/texttags.h"

#include <algorithm>
#include <climits>

#include "common/cp1252.h"
#include "printjob/component.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "render/canvas/canvas.h"
#include "render/page/canvashelpers.h"
#include "render/page/drawcontext.h"
#include "render/page/drawsettings.h"
#include "render/page/rounding.h"
#include "render/shapes/picturedraw.h"
#include "render/text/textstate.h"

namespace kesp {

namespace {

// A tag whose '>' does not come by index 201 is not a tag.
constexpr int kMaxTagIndex = 200;

std::string Trimmed(std::string_view s) { return std::string(TrimText(s)); }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Fields separated by commas: each field up to the next comma, trimmed; the
// rest is what follows the last comma used.
class Fields {
 public:
  explicit Fields(std::string_view s) : fRest(s) {}
  // Without a further comma the whole rest is the field and Rest becomes empty; Rest is never
  // trimmed.
  std::string Next() {
    const size_t comma = fRest.find(',');
    std::string_view f = fRest.substr(0, comma);
    fRest = comma == std::string_view::npos ? std::string_view() : fRest.substr(comma + 1);
    return Trimmed(f);
  }
  std::string_view Rest() const { return fRest; }

 private:
  std::string_view fRest;
};

// Three hex pairs from position pos (1-based) of s: red, green, blue.
TColor HexColor(std::string_view s, size_t pos) {
  auto pair = [&](size_t p) {
    const size_t at = p - 1;
    // A pair beyond the string's end counts as 0, so a short colour string leaves the later
    // channels empty.
    if (at >= s.size()) return 0;
    return HexPair(s.substr(at, 2));
  };
  // red + green * 256 + blue * 65536: values above 255 (lower-case letters)
  // spill into the next channel
  return static_cast<TColor>(pair(pos) + pair(pos + 2) * 256 + pair(pos + 4) * 65536) & 0xFFFFFF;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The TEXTLINE colour: pairs at positions 3-4, 5-6, 7-8; anything that is not
// three hex pairs there is black.
TColor TextLineColor(std::string_view s) {
  if (s.size() < 8) return gdi::clBlack;
  for (size_t i = 2; i < 8; ++i)
    if (!IsHexDigit(s[i])) return gdi::clBlack;
  return HexColor(s, 3);
}

template <typename F>
void ChangeFont(TKCanvas& canvas, F&& change) {
  TKFont f = canvas.Font();
  change(f);
  canvas.SetFont(f);
}

TKPen ClearPen(TKPen p) {
  p.style = TKPenStyle::psClear;
  return p;
}

TKBrush ClearBrush(TKBrush b) {
  b.style = TKBrushStyle::bsClear;
  return b;
}

TKBrush SolidBrush(TColor c) { return TKBrush{c, TKBrushStyle::bsSolid, {}}; }

struct Margins {
  int left;
  int pageWidth;
};

Margins JobMargins(const TDruckJob* job) {
  if (job) return {job->RandRect().left, job->PageWidth()};
  const TRect r = CurrentRandRect();
  // Without a job the page width is 2100 minus both margins of the current margin rectangle.
  return {r.left, 2100 - r.left - r.right};
}

// "RGB 194, 255, 53" blended half-way towards black, channels rounded to even.
constexpr int HalfRound(int v) { return (v / 2) + ((v % 2) && ((v / 2) % 2) ? 1 : 0); }
constexpr TColor kMarkFill = gdi::RGB(194, 255, 53);
// Halving rounds up only when the half is odd: 194 gives 97, 255 gives 128 and 53 gives 26.
constexpr TColor kMarkPen = gdi::RGB(HalfRound(194), HalfRound(255), HalfRound(53));
static_assert(kMarkPen == gdi::RGB(97, 128, 26));

int DoMark(TKCanvas& canvas, bool draw, int y, int& x, std::string_view label) {
  TCanvasObjectsSaver saved(canvas);
  // h is measured in the surrounding font before the switch, so the box spans the line's height.
  const int h = canvas.TextHeight(QStringLiteral("09gGjJ"));
  const int height = std::max(1, canvas.Font().height / 2);
  TKFont f;
  f.name = QStringLiteral("Courier New");
  f.height = height;
  f.color = gdi::clBlack;
  canvas.SetFont(f);
  const QString text = Cp1252ToQString(label);
  const QString nbsp(QChar(0xA0));
  const int w = canvas.TextWidth(nbsp + nbsp + text);
  const int h2 = canvas.TextHeight(QStringLiteral("09gGjJ"));
  if (draw) {
    TKPen pen;
    pen.color = gdi::clGray;
    canvas.SetPen(pen);
    canvas.SetBrush(SolidBrush(gdi::clGray));
    // A gray copy offset by 2 units lies under the coloured box as its shadow.
    canvas.RoundRect(Sum(x, 2), Sum(y, 4), Sum(x, w, 2), Sum(y, h, -4), 6, 6);
    pen.color = kMarkPen;
    canvas.SetPen(pen);
    canvas.SetBrush(SolidBrush(kMarkFill));
    canvas.RoundRect(x, Sum(y, 2), Sum(x, w), Sum(y, h, -6), 6, 6);
    canvas.SetBrush(ClearBrush(canvas.Brush()));
    canvas.TextOut(x, Sum(y, (static_cast<long long>(h) - h2) / 2, -1), nbsp + text);
  }
  // x advances by the mark's width whether or not it is drawn, so measuring and drawing agree.
  x = Sum(x, w);
  return 0;
}

void DoTextLine(TDruckJob* job, TKCanvas& canvas, bool draw, int y, int& x, std::string_view rest) {
  Fields fields(rest);
  int t = 0;
  // Without a numeric thickness the code does nothing, not even move x.
  if (!TryStrToInt(fields.Next(), t)) return;
  TPenBrushSaver saved(canvas);
  canvas.SetPen(ClearPen(canvas.Pen()));
  const Margins m = JobMargins(job);
  x = std::max(x, m.left);
  // The distance from x to the right margin: left 200, page width 1700 and x 300 give 1600.
  const int toMargin = Sum(m.pageWidth, m.left, -static_cast<long long>(x));
  int w = 0;
  // A missing width runs to the right margin; a width below 1 counts back from it, so -100 gives
  // 1500 in the example above.
  if (!TryStrToInt(fields.Next(), w)) w = toMargin;
  else if (w < 1) w = Sum(w, toMargin);
  const TColor color = TextLineColor(fields.Next());
  canvas.SetBrush(SolidBrush(color));
  const int end = Sum(x, w);
  if (draw) {
    const QString text = Cp1252ToQString(fields.Rest());
    // The text ends at the line's end, and the bar stops where the text begins.
    if (!text.isEmpty()) w = Sum(w, -static_cast<long long>(canvas.TextWidth(text)));
    if (t > 0) {
      // The bar lies one "O" height below y, with a silver top edge and a body t units thick in
      // the chosen colour.
      const int ly = Sum(y, canvas.TextHeight(QStringLiteral("O")));
      TKPen line;
      line.color = gdi::clSilver;
      canvas.SetPen(line);
      canvas.MoveTo(x, ly);
      canvas.LineTo(Sum(x, w), ly);
      canvas.SetPen(ClearPen(line));
      canvas.Rectangle(x, ly, Sum(x, w), Sum(ly, t));
    }
    canvas.SetBrush(ClearBrush(canvas.Brush()));
    canvas.TextOut(Sum(x, w), y, text);
  }
  // x jumps to the end even when measuring.
  x = end;
}

void DoLine(TDruckJob* job, TKCanvas& canvas, bool draw, int y, int& x, std::string_view rest) {
  Fields fields(rest);
  int t = 0;
  if (!TryStrToInt(fields.Next(), t)) return;
  TPenBrushSaver saved(canvas);
  canvas.SetBrush(SolidBrush(gdi::clBlack));
  canvas.SetPen(ClearPen(canvas.Pen()));
  const Margins m = JobMargins(job);
  // x is pushed to the left margin, but a line does not advance it further.
  x = std::max(x, m.left);
  int w = 0;
  if (!TryStrToInt(Trimmed(fields.Rest()), w)) w = Sum(m.pageWidth, m.left, -static_cast<long long>(x));
  t = std::max(t, 1);
  if (draw) canvas.Rectangle(x, y, Sum(x, w), Sum(y, t));
}

void DoRect(TKCanvas& canvas, bool draw, int y, int x, std::string_view rest) {
  struct Clear {
    TKCanvas& c;
    // Pen and brush are cleared however DoRect leaves, including when StrToInt throws.
    ~Clear() {
      c.SetPen(ClearPen(c.Pen()));
      c.SetBrush(ClearBrush(c.Brush()));
    }
  } clearAfter{canvas};
  Fields fields(rest);
  // Field order: height, width, pen width, fill colour, pen colour; a bad number throws
  // EConvertError.
  const int hr = StrToInt(fields.Next());
  const int wr = StrToInt(fields.Next());
  const int p = StrToInt(fields.Next());
  const std::string fill = fields.Next();
  const std::string penColor = Trimmed(fields.Rest());
  canvas.SetBrush(SolidBrush(HexColor(fill, 1)));
  TKPen pen;
  pen.color = HexColor(penColor, 1);
  pen.style = p < 1 ? TKPenStyle::psClear : TKPenStyle::psSolid;
  pen.width = p < 1 ? 1 : p;
  canvas.SetPen(pen);
  if (draw) canvas.Rectangle(x, y, Sum(x, wr), Sum(y, hr));
}

const TGraphic* SharedPicture(TDruckJob* job, int n, int* count) {
  *count = job ? static_cast<int>(job->ConstGraphicList().size()) : 0;
  // With no job the count is 0, so any n of 0 or more returns null before job is used; a negative
  // index throws.
  if (n < 0) throw EListError(n);
  if (n >= *count) return nullptr;
  return job->ConstGraphicList()[static_cast<size_t>(n)].get();
}

void DoPictureRight(TDruckJob* job, TKCanvas& canvas, int y, int x, std::string_view rest) {
  const int n = StrToInt(rest);
  int count = 0;
  if (const TGraphic* g = SharedPicture(job, n, &count)) {
    // The picture's right edge sits at x, and its width and height come from the picture.
    if (!g->Empty())
      DrawPictureInRect(canvas, TKRect{Sum(x, -static_cast<long long>(g->Width())), y, x, Sum(y, g->Height())}, *g,
                        nullptr, job);
  }
  canvas.SetBrush(ClearBrush(canvas.Brush()));
  // Drawing a right picture is the only place this file turns inverse text off.
  SetInverseText(false);
}

void DoIcon(TDruckJob* job, TKCanvas& canvas, bool draw, int y, int& x, std::string_view rest) {
  const int n = StrToInt(rest);
  int count = 0;
  const TGraphic* g = SharedPicture(job, n, &count);
  // An index past the list leaves x alone; otherwise the icon takes 40 units, even when measuring
  // or empty.
  if (n >= count) return;
  if (draw && g && !g->Empty())
    DrawPictureInRect(canvas, TKRect{x, Sum(y, 10), Sum(x, 30), Sum(y, 40)}, *g, nullptr, job);
  x = Sum(x, 40);
}

}  // namespace

bool TryStrToInt(std::string_view s, int& value) {
  size_t i = 0;
  bool negative = false;
  // One sign at most, then digits only; blanks make the parse fail.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Allowing INT_MAX + 1 lets "-2147483648" pass, while the positive value fails at the range
    // check below.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view s) {
  int v = 0;
  if (!TryStrToInt(s, v))
    throw EConvertError("'" + Cp1252ToUtf8(s) + "' ist kein gültiger Integerwert");
  return v;
}

int HexPair(std::string_view pair) {
  auto digit = [](char c) {
    const int code = static_cast<unsigned char>(c);
    // '0' to '9' map to 0 to 9 and 'A' to 'F' to 10 to 15; 'a' gives 42, so "ff" gives 714.
    return code <= 64 ? code - 48 : code - 55;
  };
  if (pair.empty()) return 0;
  const int hi = digit(pair[0]) * 16;
  // A single character yields only its high digit: "F" gives 240.
  return pair.size() < 2 ? hi : hi + digit(pair[1]);
}

TTextTag ScanTextTag(std::string_view text) {
  TTextTag r;
  for (size_t i = 0;; ++i) {
    // Index 0 is the opening '<', counted but not kept; the end of the text or a NUL stops the
    // scan with what was read so far.
    char c = i < text.size() ? text[i] : '\0';
    if (c == '\0') break;
    ++r.consumed;
    if (c == '>') break;
    if (c != '<') {
      // Only characters 1 to 8 are upper-cased, so "<font arial>" yields "FONT ARIal".
      if (i >= 1 && i <= 8 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      r.code += c;
    }
    // The check comes after the '>' test, so a '>' at index 201 still closes the tag.
    if (i > kMaxTagIndex) {
      r.consumed = 0;
      r.code.clear();
      break;
    }
  }
  return r;
}

int ProcessTextTag(TDruckJob* job, TPage* /*page*/, TKCanvas& canvas, bool draw, bool& tabSet,
                   int& y, int& x, std::string_view text) {
  const TTextTag tag = ScanTextTag(text);
  // 0 tells the caller that the '<' is ordinary text.
  if (tag.consumed == 0) return 0;
  const std::string_view code = tag.code;
  const int consumed = tag.consumed;
  if (code.empty()) return consumed;

  // On a printer with PrintFontsBlack, colour codes are consumed without effect.
  const bool blackOnly = CurrentDrawSettings().PrintFontsBlack && canvas.IsPrinterCanvas();
  auto fontColor = [&](TColor c) {
    if (!blackOnly) SetFontColor(canvas, c);
    return consumed;
  };
  // Colours hold red in the low byte, as HexColor builds them.
  if (code == "ROT") return fontColor(0x0000FF);
  if (code == "SCHWARZ") return fontColor(0x000000);
  if (code == "GRUEN") return fontColor(0x008000);
  if (code == "SILBER") return fontColor(0xC0C0C0);
  if (code == "GRAU") return fontColor(0x808080);
  if (code == "BLAU") return fontColor(0xFF0000);
  if (code == "DK") return fontColor(0x808080);
  if (code == "GELB") return fontColor(0x00FFFF);
  if (code == "SELST") {
    SetInverseText(true);
    return consumed;
  }
  // CX takes three hex pairs at positions 3 to 8.
  if (StartsWith(code, "CX")) return fontColor(HexColor(code, 3));
  // FONTSIZE is tested before FONT, whose prefix it also carries.
  if (StartsWith(code, "FONTSIZE")) {
    int h = 0;
    if (TryStrToInt(Trimmed(code.substr(8)), h)) ChangeFont(canvas, [&](TKFont& f) { f.height = h; });
    return consumed;
  }
  if (StartsWith(code, "FONT")) {
    const std::string name = Trimmed(code.substr(4));
    ChangeFont(canvas, [&](TKFont& f) { f.name = Cp1252ToQString(name); });
    NoteFontName(job, name);
    return consumed;
  }
  if (code == "S+" || code == "S-") {
    SetSensibleText(job, code == "S+");
    return consumed;
  }
  if (code == "F+" || code == "F-") {
    ChangeFont(canvas, [&](TKFont& f) { f.setBold(code == "F+"); });
    return consumed;
  }
  if (code == "K+" || code == "K-") {
    ChangeFont(canvas, [&](TKFont& f) { f.italic = code == "K+"; });
    return consumed;
  }
  // H+ saves the height for H- and halves it; an H- with no earlier H+ sets the saved value, which
  // starts at 0.
  if (code == "H+") {
    SetSavedFontHeight(canvas.Font().height);
    ChangeFont(canvas, [&](TKFont& f) { f.height = f.height / 2; });
    return consumed;
  }
  if (code == "H-") {
    ChangeFont(canvas, [&](TKFont& f) { f.height = SavedFontHeight(); });
    return consumed;
  }
  if (code == "U+" || code == "U-") {
    ChangeFont(canvas, [&](TKFont& f) { f.underline = code == "U+"; });
    return consumed;
  }
  const std::string_view rest1 = code.substr(1);
  int n = 0;
  // Any code starting with E, A, Y or X is taken here, whatever follows.
  switch (code[0]) {
    case 'E':
      // E sets x to ten times the number, A sets it directly and marks a tab, Y moves y, and X
      // adds to x and throws EConvertError on a bad number.
      if (TryStrToInt(rest1, n)) x = Sum(10LL * n, 0);
      return consumed;
    case 'A':
      if (TryStrToInt(rest1, n)) {
        x = n;
        tabSet = true;
      }
      return consumed;
    case 'Y':
      if (TryStrToInt(rest1, n)) y = Sum(y, n);
      return consumed;
    case 'X':
      x = Sum(x, StrToInt(rest1));
      return consumed;
    default:
      break;
  }
  if (StartsWith(code, "MARK")) {
    DoMark(canvas, draw, y, x, TrimText(code.substr(4)));
    return consumed;
  }
  if (StartsWith(code, "TEXTLINE")) {
    DoTextLine(job, canvas, draw, y, x, code.substr(8));
    return consumed;
  }
  // Any other code starting with L is a line.
  if (code[0] == 'L') {
    DoLine(job, canvas, draw, y, x, rest1);
    return consumed;
  }
  if (StartsWith(code, "RECT")) {
    DoRect(canvas, draw, y, x, code.substr(4));
    return consumed;
  }
  // II is tested before the single-letter I.
  if (StartsWith(code, "II")) {
    // With draw off a right picture is skipped entirely, and x stays.
    if (draw) DoPictureRight(job, canvas, y, x, code.substr(2));
    return consumed;
  }
  if (code[0] == 'I') {
    DoIcon(job, canvas, draw, y, x, rest1);
    return consumed;
  }
  // Unknown codes return 0, so the caller draws their '<' as text.
  return 0;
}

}  // namespace kesp
