// OutTextForm: wrapping text into formatted lines, measured on the job's
// printer canvas with the inline codes in measuring mode.
#include <string>

#include "common/cp1252.h"
#include "pagebuild/jobbuilder.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "render/canvas/canvas.h"
#include "render/text/textstate.h"
#include "render/text/texttags.h"

namespace kesp {

namespace {

// Characters after which a line may break (NUL included: the end).
bool IsBreakChar(char c) {
  return c == '\0' || c == ' ' || c == '-' || c == '/' || c == ';' || c == '\\';
}

// "\\" forces a line break, "?\" breaks only after non-blank text.
bool IsBreakCode(const char* p) { return (p[0] == '\\' || p[0] == '?') && p[1] == '\\'; }

bool IsJustified(uint8_t align) { return align == 3 || align == 4; }

// Leaves the depth counter as it was, also on errors.
class TDepth {
 public:
  explicit TDepth(int& d) : fD(d) { ++fD; }
  ~TDepth() { --fD; }
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;

 private:
  int& fD;
};

}  // namespace

size_t TJobBuilder::PrepareBuffer(std::vector<char>& buffer, std::string_view text) {
  if (buffer.size() < text.size() + 200) buffer.resize(text.size() + 200 + 1024);
  size_t n = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (n == 0 || buffer[n - 1] == ' ') continue;
      c = ' ';
    }
    buffer[n++] = c;
  }
  if (!(n >= 2 && buffer[n - 1] == '\\' && buffer[n - 2] == '\\')) {
    buffer[n++] = '\\';
    buffer[n++] = '\\';
  }
  buffer[n] = '\0';
  return n;
}

int TJobBuilder::OutTextForm(int x, int y, std::string_view textorg, int xwidth, uint8_t xAlign,
                             int maxY) {
  const size_t nul = textorg.find('\0');
  if (nul != std::string_view::npos) textorg = textorg.substr(0, nul);
  TPage& startPage = CurrentPage();
  TKCanvas& canvas = PrinterCanvas();
  // The font in effect after the last emitted line: a page break restores it.
  TKFont saved = canvas.Font();

  // A page break handler may wrap text itself: it gets its own working copy.
  std::vector<char> ownCopy;
  std::vector<char>& buffer = fWrapDepth == 0 ? fBuffer : ownCopy;
  TDepth depth(fWrapDepth);
  const size_t len = PrepareBuffer(buffer, textorg);
  const char* s = buffer.data();

  const TRect margins = fJob.RandRect();
  if (xwidth == -1) xwidth = margins.left + startPage.PageWidth() - x;  // up to the right margin
  if (maxY == -1) maxY = startPage.FullPageHeight() - margins.bottom;

  std::string& line = fLine;
  line.clear();
  int w = 0, indent = 0;
  bool tab = false;
  // The remembered break, with the measuring state at that point, so that
  // the codes after it are measured once more from the same state.
  struct {
    bool set = false;
    size_t pos = 0, linePos = 0;
    int width = 0;
    TKFont font;
    int savedHeight = 0;
    int y = 0;
  } brk;
  auto remember = [&](size_t pos, int width) {
    brk.set = true;
    brk.pos = pos;
    brk.linePos = line.size() - 1;
    brk.width = width;
    brk.font = canvas.Font();
    brk.savedHeight = SavedFontHeight();
    brk.y = y;
  };

  auto emitLine = [&](const std::string& text, int atX, int width, uint8_t align) {
    if (IsJustified(align)) width = xwidth - indent;
    if (!text.empty()) {
      TPage& page = CurrentPage();
      page.Add(std::make_unique<TTextOutComponentFormated>(&page, atX, y, text, width, align));
    }
    saved = canvas.Font();
  };
  // A new page in the font that was in effect before the pending line; the
  // line's own codes act again when it is drawn there.
  auto breakPageAbove = [&](int limit) {
    if (y <= limit) return;
    const TKFont lineEnd = canvas.Font();
    canvas.SetFont(saved);
    y = MakeNewPage(y);
    canvas.SetFont(lineEnd);
  };
  auto lineX = [&] { return tab ? x : x + indent; };
  auto boxWidth = [&](int otherwise) { return xAlign == 1 ? xwidth - indent : otherwise; };

  size_t i = 0;
  while (i < len) {
    while (i < len && IsBreakCode(s + i)) {
      if (s[i] == '?' && IsBlankText(line)) {
        line.clear();
      } else {
        breakPageAbove(maxY);
        emitLine(line, lineX(), boxWidth(w), IsJustified(xAlign) ? 0 : xAlign);  // ends a paragraph
        tab = false;
        y += canvas.TextHeight(QStringLiteral("GgyYiI09"));
        line.clear();
      }
      w = indent;
      brk.set = false;
      i += 2;
    }
    if (i >= len) break;

    const char c = s[i];
    line.push_back(c);
    if (c == '<') {
      const int widthBefore = w;
      const int r = ProcessTextTag(&fJob, &CurrentPage(), canvas, false, tab, y, w,
                                   std::string_view(s + i, len - i));
      if (r > 0) {
        if (tab) {
          line.pop_back();
          breakPageAbove(maxY - 50);
          if (!line.empty()) emitLine(line, x + indent, boxWidth(brk.set ? brk.width : widthBefore), xAlign);
          indent = w;
          tab = false;
          line.clear();
          brk.set = false;
        } else {
          line.append(s + i + 1, static_cast<size_t>(r - 1));
        }
        i += static_cast<size_t>(r);
        continue;
      }
    }
    if (IsBreakChar(c)) remember(i, w);
    w += CharWidth(static_cast<unsigned char>(c));

    if (line.size() > 1 && w > xwidth) {
      if (!brk.set) remember(i, w);
      // back to the state at the break: what follows it is measured again
      canvas.SetFont(brk.font);
      SetSavedFontHeight(brk.savedHeight);
      y = brk.y;
      line.resize(brk.linePos + 1);
      const std::string cut = line;
      breakPageAbove(maxY);
      if (!cut.empty()) emitLine(cut, lineX(), boxWidth(brk.width), xAlign);
      tab = false;
      const size_t next = brk.pos + 1;
      const bool onlyFinalBreak = len - next == 2 && s[next] == '\\' && s[next + 1] == '\\';
      if (!onlyFinalBreak && !cut.empty()) y += canvas.TextHeight(QStringLiteral("gGhHiIjJ09"));
      line.clear();
      w = indent;
      brk.set = false;
      i = next;
      continue;
    }
    ++i;
  }
  line.clear();
  return y;
}

}  // namespace kesp
