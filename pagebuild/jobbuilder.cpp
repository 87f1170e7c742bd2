// Pages, fonts and single texts of the building interface.
#include "pagebuild/jobbuilder.h"

#include <cmath>

#include "common/cp1252.h"
#include "common/errors.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "render/canvas/canvas.h"
#include "render/page/printercanvas.h"
#include "render/page/renderhooks.h"
#include "render/text/textout.h"

namespace kesp {

namespace {

// std::nearbyint in the default rounding mode rounds halves to even. For example,
// SetFontSize(10.5) gives 52.5, which becomes 52, and 11.5 × 5 = 57.5 becomes 58.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

uint8_t Flag(bool on) { return on ? 1 : 0; }

}  // namespace

// fWidths has one slot per byte value, all -1 (not measured). The job's current ClearCount is
// recorded so that FontStack can notice a later clearing.
TJobBuilder::TJobBuilder(TDruckJob& job) : fJob(job), fWidths(256, -1) {
  fStackClearCount = job.ClearCount();
  InstallRenderHooks();
  fBuffer.resize(1000);
  fLine.reserve(1000);
}

TJobBuilder::~TJobBuilder() = default;

// When the job's slot was replaced, the canvas is looked up again and the new slot is held.
TKCanvas& TJobBuilder::PrinterCanvas() const {
  // The slot's object is kept alive here, so an unchanged slot is the same canvas.
  if (!fCanvas || fJob.PrinterCanvas != fCanvasSlot) {
    fCanvas = &JobPrinterCanvas(fJob);
    fCanvasSlot = fJob.PrinterCanvas;
  }
  return *fCanvas;
}

TPage& TJobBuilder::CurrentPage() const {
  TPage* page = fJob.PageList();
  if (!page) throw EListError(-1);
  return *page;
}

// ------------------------------------------------------------------ pages

TPage* TJobBuilder::NewPage(int internPage, int form, std::string_view bez, bool canReorg) {
  return fJob.NewPage(internPage, form, bez, canReorg);
}

int TJobBuilder::NewFormular(int parentFormular) { return fJob.NewFormular(parentFormular); }

// The order of steps matters. The font is read from the canvas before the handlers run, and it is
// appended again after OnPageBreak, also when that handler throws. So the new page continues in
// the font in effect before the break, whatever the handlers changed. The y returned is the top
// margin of the new page.
int TJobBuilder::MakeNewPage(int lastPosOnPage) {
  // The line being collected survives handlers that build text themselves.
  const std::string kept = fLine;
  std::unique_ptr<TTextFontHeight> tfh;
  std::unique_ptr<TTextFontName> tfn;
  SaveFontOption(tfh, tfn);
  if (fJob.OnBeforePageBreak) fJob.OnBeforePageBreak(lastPosOnPage);
  // (no window message polling needed: the job's view lets messages through)
  fJob.NewPage(fJob.DokumentSeite() + 1, -1, std::string_view(), true);
  int y = fJob.RandRect().top;
  try {
    if (fJob.OnPageBreak) fJob.OnPageBreak(y);
  } catch (...) {
    ResetFontOption(std::move(tfh), std::move(tfn));
    fLine = kept;
    throw;
  }
  ResetFontOption(std::move(tfh), std::move(tfn));
  fLine = kept;
  return y;
}

bool TJobBuilder::CheckMinimalSpace(int& yPosition, int fMinimal, bool doit) {
  if (fMinimal <= 0) return false;
  // The subtraction is done in 64 bits. With PageFoot 2700 and fMinimal 100, yPosition 2600 passes
  // (false). Yposition 2601 returns true, and with doit set it starts a new page.
  if (static_cast<int64_t>(CurrentPage().PageFoot()) - fMinimal >= yPosition) return false;
  if (doit) yPosition = MakeNewPage(0);
  return true;
}

// ------------------------------------------------------------------ fonts

TTextFontHeight& TJobBuilder::CurrentFontHeight() {
  TPage& page = CurrentPage();
  if (page.Count() > 0) {
    TPageComponent* last = page.Items(page.Count() - 1);
    if (last->Typ() == kTypFontHeight) return *static_cast<TTextFontHeight*>(last);
  }
  return *page.Add(std::make_unique<TTextFontHeight>());
}

void TJobBuilder::ApplyFontHeight(TTextFontHeight& c) { DrawFontHeight(c, PrinterCanvas()); }

void TJobBuilder::FontName(std::string_view value) {
  if (value.empty()) return;
  TPage& page = CurrentPage();
  auto c = std::make_unique<TTextFontName>(&fJob);
  c->SetFontName(value);
  TTextFontName* added = page.Add(std::move(c));
  // Drawn on the canvas at once, so text measured afterwards uses the new name.
  DrawFontName(*added, PrinterCanvas());
}

void TJobBuilder::FontHeight(int xheight) {
  TTextFontHeight& c = CurrentFontHeight();
  c.SetHeight(xheight);
  ApplyFontHeight(c);
}

void TJobBuilder::SetFontSize(double value) { FontHeight(RoundHalfEven(value * 5)); }

void TJobBuilder::FontBold(bool value) {
  TTextFontHeight& c = CurrentFontHeight();
  c.SetBold(Flag(value));
  ApplyFontHeight(c);
}

void TJobBuilder::FontItalic(bool value) {
  TTextFontHeight& c = CurrentFontHeight();
  c.SetItalic(Flag(value));
  ApplyFontHeight(c);
}

void TJobBuilder::FontUnderline(bool value) {
  TTextFontHeight& c = CurrentFontHeight();
  c.SetUnderline(Flag(value));
  ApplyFontHeight(c);
}

// Reads the font from the printer canvas, not from the page components; the name is converted to
// code page 1252.
TJobBuilder::TFontState TJobBuilder::CanvasFontState() const {
  const TKFont& f = PrinterCanvas().Font();
  TFontState s;
  s.name = QStringToCp1252(f.name);
  s.height = f.height;
  s.bold = Flag(f.bold());
  s.italic = Flag(f.italic);
  s.underline = Flag(f.underline);
  return s;
}

std::unique_ptr<TTextFontName> TJobBuilder::MakeFontName(const std::string& name) {
  auto c = std::make_unique<TTextFontName>(&fJob);
  c->SetPage(fJob.PageList());
  c->SetFontName(name);
  return c;
}

std::unique_ptr<TTextFontHeight> TJobBuilder::MakeFontHeight(const TFontState& s) {
  auto c = std::make_unique<TTextFontHeight>();
  c->SetHeight(s.height);
  c->SetBold(s.bold);
  c->SetItalic(s.italic);
  c->SetUnderline(s.underline);
  return c;
}

void TJobBuilder::SaveFontOption(std::unique_ptr<TTextFontHeight>& TFH,
                                 std::unique_ptr<TTextFontName>& TFN) {
  const TFontState s = CanvasFontState();
  TFN = MakeFontName(s.name);
  TFH = MakeFontHeight(s);
}

void TJobBuilder::ResetFontOption(std::unique_ptr<TTextFontHeight> TFH,
                                  std::unique_ptr<TTextFontName> TFN) {
  // A null pointer is skipped. The name goes in before the height, and each is drawn on the canvas
  // as it is added.
  TPage& page = CurrentPage();
  TKCanvas& canvas = PrinterCanvas();
  if (TFN) DrawFontName(*page.Add(std::move(TFN)), canvas);
  if (TFH) DrawFontHeight(*page.Add(std::move(TFH)), canvas);
}

std::vector<TJobBuilder::TFontState>& TJobBuilder::FontStack() const {
  // The stack is emptied lazily on the next access after the job was cleared, so fonts pushed
  // before the clearing are never restored into the new pages.
  if (fStackClearCount != fJob.ClearCount()) {
    fFontStack.clear();  // the job was cleared since
    fStackClearCount = fJob.ClearCount();
  }
  return fFontStack;
}

void TJobBuilder::TextFont_Push() {
  const TFontState s = CanvasFontState();
  FontStack().push_back(s);
}

void TJobBuilder::TextFont_Pop() {
  std::vector<TFontState>& stack = FontStack();
  if (stack.empty()) return;
  const TFontState s = stack.back();
  stack.pop_back();
  // Restoring appends new components to the current page; nothing already on the page is removed.
  ResetFontOption(MakeFontHeight(s), MakeFontName(s.name));
}

void TJobBuilder::TextFont_StackClear() { FontStack().clear(); }

int TJobBuilder::TextFont_StackCount() const { return static_cast<int>(FontStack().size()); }

// ------------------------------------------------------------------ text

int TJobBuilder::OutText(int x, int y, std::string_view text) {
  // Text after the first NUL is dropped.
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (x == -1) x = fJob.RandRect().left;
  // A blank text adds no component, but y still advances by the text height, so empty lines take
  // up space.
  if (!IsBlankText(text)) {
    TPage& page = CurrentPage();
    page.Add(std::make_unique<TTextOutComponent>(&page, x, y, text));
  }
  return y + PrinterCanvas().TextHeight(Cp1252ToQString(text));
}

int TJobBuilder::CharWidth(unsigned char c) {
  TKCanvas& canvas = PrinterCanvas();
  const TKFont& font = canvas.Font();
  // Any change of canvas or font resets every cached width; each byte is then measured once, on
  // first use.
  if (&canvas != fWidthCanvas || !(font == fWidthFont)) {
    fWidthCanvas = &canvas;
    fWidthFont = font;
    std::fill(fWidths.begin(), fWidths.end(), -1);
  }
  int& w = fWidths[c];
  // The byte is measured as its code page 1252 character.
  if (w < 0) w = canvas.TextWidth(QString(QChar(static_cast<uint>(Cp1252ToUnicode(c)))));
  return w;
}

}  // namespace kesp
