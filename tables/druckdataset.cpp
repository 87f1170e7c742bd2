/*
 * Lays out a data model as a ruled table inside a print job. OutToDruckJob drives the run: it
 * hooks the job's page-break callbacks so every break closes the current page and repeats the
 * title on the next. It sets column widths in SetUpColumns, then prints one RecordRow per record
 * and an optional SumRow. fY is the shared vertical cursor that every helper advances. fRowBand
 * and fTitleBand are background rectangles drawn at a provisional height and resized once the text
 * over them has fixed the real bottom.
 */
#include "tables/druckdataset.h"

#include <cmath>

#include "common/cp1252.h"
#include "common/errors.h"
#include "pagebuild/jobbuilder.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "printjob/streams.h"

namespace kesp {

namespace {

// Under the default rounding mode, nearbyint rounds halves to even: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// All channels above 251: no band is painted.
bool NearWhite(TColor c) {
  // ColorToRGB converts the colour to plain RGB before the three bytes are tested.
  c = ColorToRGB(c);
  return (c & 0xFF) > 251 && ((c >> 8) & 0xFF) > 251 && ((c >> 16) & 0xFF) > 251;
}

constexpr int kMaxFieldText = 8191;

// Data values are printed as they are: a "<" that would open an inline code
// ("<ROT>", "<RECT...>") becomes the single angle quotation mark, so values
// never change the page's look.
std::string CellText(const QString& text) {
  // The text is cut to 8191 characters before conversion to code page 1252. Line feeds are dropped
  // and each carriage return becomes two backslashes, so a CR LF pair yields one pair of
  // backslashes. A "<" is replaced only when some ">" follows it anywhere later, so "a < b" stays
  // as it is.
  std::string s = QStringToCp1252(text.left(kMaxFieldText));
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\n') continue;
    if (c == '\r') {
      out += "\\\\";
      continue;
    }
    if (c == '<' && s.find('>', i + 1) != std::string::npos) {
      out += '\x8B';
      continue;
    }
    out += c;
  }
  return out;
}

// Captions the same way (no line handling needed).
std::string TitleText(const QString& text) { return CellText(text); }

}  // namespace

TDruckDataset::TDruckDataset() { InitDefaults(false); }
TDruckDataset::~TDruckDataset() = default;

void TDruckDataset::SetManualStyle(bool on) {
  fManualStyle = on;
  Style.ApplyDefaults(on);
}

// Resets the style to the built-in defaults. When asked, and a default record is stored, it then
// reads that record over them; an EKespError while reading is swallowed.
void TDruckDataset::InitDefaults(bool loadDefault) {
  Style.ApplyDefaults(fManualStyle);
  if (loadDefault && !DefaultStream().empty()) {
    try {
      StyleFromRecordBytes(Style, DefaultStream());
    } catch (const EKespError&) {
    }
  }
}

void TDruckDataset::SaveStyleToStream(TStream& s) const { kesp::SaveStyleToStream(Style, s); }

// Loads into a copy, so a failing stream leaves Style untouched. With keepCurrent false, the copy
// is first reset, so anything the stream lacks takes the defaults instead of the current values.
void TDruckDataset::LoadStyleFromStream(TStream& s, bool keepCurrent) {
  TTableStyle t = Style;
  if (!keepCurrent) t.ApplyDefaults(fManualStyle);
  kesp::LoadStyleFromStream(t, s);
  Style = t;
}

void TDruckDataset::SaveStyleToFile(const std::string& fileName) const { kesp::SaveStyleToFile(Style, fileName); }
void TDruckDataset::LoadStyleFromFile(const std::string& fileName) { kesp::LoadStyleFromFile(Style, fileName); }
std::string TDruckDataset::SaveToVariant() const { return StyleRecordBytes(Style); }
void TDruckDataset::LoadFromVariant(const std::string& bytes) { StyleFromRecordBytes(Style, bytes); }

// One record shared by all instances for the life of the process; empty means no default is
// stored.
std::string& TDruckDataset::DefaultStream() {
  static std::string record;
  return record;
}
void TDruckDataset::CurrentAsDefaultStream() const { DefaultStream() = StyleRecordBytes(Style); }
void TDruckDataset::DefaultReset() { DefaultStream().clear(); }

// ------------------------------------------------------------------ set-up

void TDruckDataset::SetUpColumns(const TGridColumns* grid) {
  // Builds one item per visible field, plus an optional leading running-number column with base
  // width 5. Items follow grid order when a grid is given, skipping entries outside the field
  // list, else model order. Each width is the item's share of the summed base widths times the
  // table width, rounded half-even: bases 5, 20 and 25 on width 1000 give 100, 400 and 500.
  fFields = fModel ? DescribeFields(*fModel) : std::vector<TFieldInfo>{};
  fItems.clear();
  std::vector<int> base;
  if (Style.PrintLfd) {
    fItems.push_back({});
    base.push_back(5);
  }
  auto consider = [&](const TFieldInfo& f, const TGridColumn* gc) {
    bool visible = f.visible;
    if (OnFieldVisibleEvent) OnFieldVisibleEvent(*this, f, visible);
    if (!visible) return;
    TFieldDruckItem it;
    it.field = &f;
    it.gridColumn = gc;
    int w = gc ? gc->width : f.displayWidth;
    // A zero or negative grid width falls back to the field's display width.
    if (w <= 0) w = f.displayWidth;
    if (OnFieldWidthEvent) OnFieldWidthEvent(*this, f, w);
    fItems.push_back(it);
    base.push_back(std::max(0, w));
  };
  if (grid) {
    for (const TGridColumn& gc : grid->columns)
      if (gc.column >= 0 && gc.column < static_cast<int>(fFields.size()))
        consider(fFields[static_cast<size_t>(gc.column)], &gc);
  } else {
    for (const TFieldInfo& f : fFields) consider(f, nullptr);
  }
  double sum = 0;
  for (int w : base) sum += w;
  const bool frameSides = Style.FrameLeftRight && Style.FrameWidth != 0;
  // Outer edges pad by the frame width when side frames are drawn, else by the column-line width.
  // Inner edges take half a column line each, the odd unit going right: width 3 gives 1 on the
  // left and 2 on the right.
  const int outerPad = frameSides ? Style.FrameWidth : Style.ColLines ? Style.ColLinesWidth : 0;
  const int halfLeft = Style.ColLines ? Style.ColLinesWidth / 2 : 0;
  const int halfRight = Style.ColLines ? Style.ColLinesWidth - Style.ColLinesWidth / 2 : 0;
  int left = fTableLeft;
  for (size_t i = 0; i < fItems.size(); ++i) {
    TFieldDruckItem& it = fItems[i];
    // When all base widths are zero, every share and every width is 0.
    it.share = sum > 0 ? base[i] / sum : 0;
    it.Width = RoundHalfEven(fTableWidth * it.share);
    it.Left = left;
    left += it.Width;
    it.padLeft = i == 0 ? outerPad : halfLeft;
    it.padRight = i + 1 == fItems.size() ? outerPad : halfRight;
  }
}

// ------------------------------------------------------------------ helpers

bool TDruckDataset::CheckMinimalSpace(int& y, int minimal) {
  // Creates the builder on demand, so the check also works outside OutToDruckJob; without a job it
  // returns false.
  if (!fJob) return false;
  if (!fBuilder) fBuilder = std::make_unique<TJobBuilder>(*fJob);
  return fBuilder->CheckMinimalSpace(y, minimal, true);
}

TSharpeRect* TDruckDataset::Band(int height, TColor color) {
  return fBuilder->Line(fTableLeft, fY, fTableWidth, height, color);
}

void TDruckDataset::HLine(int thickness, TColor color) {
  if (thickness > 0) Band(thickness, color);
  // The cursor advances one unit past the line, even when thickness is zero and nothing is drawn.
  fY += thickness + 1;
}

void TDruckDataset::DropRowBand() { fRowBand = nullptr; }

void TDruckDataset::ColumnLines() {
  if (fItems.empty() && !(Style.FrameLeftRight && Style.FrameWidth != 0)) return;
  // Vertical lines run from 2 units above the page's recorded table top down to the cursor.
  const int top = fTopOnPage - 2;
  const int right = fTableLeft + fTableWidth;
  auto line = [&](int centreOrEdge, bool edgeLeft, bool edgeRight, int width, TColor color) {
    int t = top;
    // OnGetColumnLineWidth may change the width, top and colour of each line; a width of 0 or less
    // suppresses it.
    if (OnGetColumnLineWidth) OnGetColumnLineWidth(*this, edgeRight, width, t, color);
    if (width <= 0) return;
    // Left edges start at x, right edges end at x, and inner lines are centred: width 3 at x 500
    // starts at 499.
    int x = edgeLeft ? centreOrEdge : edgeRight ? centreOrEdge - width : centreOrEdge - width / 2;
    fBuilder->Line(x, t, width, fY - t, color);
  };
  const bool frameSides = Style.FrameLeftRight && Style.FrameWidth != 0;
  if (frameSides) {
    line(fTableLeft, true, false, Style.FrameWidth, Style.FrameColor);
    line(right, false, true, Style.FrameWidth, Style.FrameColor);
  } else if (Style.ColLines) {
    line(fTableLeft, true, false, Style.ColLinesWidth, Style.ColColorLines);
    line(right, false, true, Style.ColLinesWidth, Style.ColColorLines);
  }
  // Inner lines start at item 1 because item 0's left is the table's own edge.
  if (Style.ColLines)
    for (size_t i = 1; i < fItems.size(); ++i)
      line(fItems[i].Left, false, false, Style.ColLinesWidth, Style.ColColorLines);
}

void TDruckDataset::ClosePage() {
  // Steps the cursor back over the row line that follows each record (its width plus one) and one
  // unit more, so the closing lines start there.
  if (Style.RowLines) fY -= Style.RowLinesWidth + 2;
  if (Style.ColLines || (Style.FrameLeftRight && Style.FrameWidth != 0)) ColumnLines();
  if (Style.FrameBottom && Style.FrameWidth != 0) {
    HLine(Style.FrameWidth, Style.FrameColor);
    if (Style.FrameDoubleLineAtEnd) {
      fY += 1;  // the second line 2 units below the first
      HLine(Style.FrameWidth, Style.FrameColor);
    }
  }
  // A row band still open at a page break is stretched down to the cursor, under the closing
  // lines.
  if (fRowBand) {
    fRowBand->SetDim(fRowBand->Left(), fRowBand->Top(), fRowBand->Width(), std::max(0, fY - fRowBand->Top()));
    fRowBand = nullptr;
  }
}

bool TDruckDataset::Eof() {
  bool atEnd = false;
  // OnDataEof, when set, alone decides the end; otherwise the end is the model's row count.
  if (OnDataEof) OnDataEof(fRow, atEnd);
  else atEnd = !fModel || fRow >= fModel->rowCount();
  return atEnd;
}

// ------------------------------------------------------------------ title

void TDruckDataset::TitleBlock() {
  // Blocks re-entry: a page break raised while the title prints would call TitleBlock again
  // through the break callback.
  if (fInTitle) return;
  fInTitle = true;
  struct Guard {
    bool& b;
    ~Guard() { b = false; }
  } guard{fInTitle};
  if (OnTitleBefore) OnTitleBefore();
  const bool band = Style.TitleVisible && Style.UseTitleColor && !NearWhite(Style.TitleColor);
  std::string colourOn, colourOff;
  if (band) {
    CheckMinimalSpace(fY, Style.OffsetTitle * 4 + 120);
    if (Style.TitleFontInverse) {
      colourOn = "<CXFFFFFF>";
      colourOff = "<CX000000>";
    }
    // The band starts at a provisional height of 50 and is stretched below to span from 2 units
    // under its top to one unit above the finished cursor.
    fTitleBand = Band(50, Style.TitleColor);
  }
  if (Style.FrameTop && Style.FrameWidth != 0) {
    fY += 2;
    HLine(Style.FrameWidth, Style.FrameColor);
  }
  bool middleLine = false;
  if (Style.TitleVisible) {
    CheckMinimalSpace(fY, Style.OffsetTitle * 2 + 60);
    fY += Style.OffsetTitle;
    int lowest = fY;
    for (const TFieldDruckItem& it : fItems) {
      QString caption;
      if (!it.field) caption = QStringLiteral("lfd.");
      else if (it.gridColumn && !it.gridColumn->caption.isEmpty()) caption = it.gridColumn->caption;
      else caption = it.field->displayLabel;
      if (it.field && OnGetTitleText) OnGetTitleText(*this, *it.field, caption);
      // Each caption gets the column width minus 10, never under 20, and is centred (alignment 1).
      const int w = std::max(20, it.Width - 10);
      const int bottom = fBuilder->OutTextForm(it.Left + 5, fY + 4, colourOn + TitleText(caption) + colourOff, w, 1, INT32_MAX);
      lowest = std::max(lowest, bottom);
    }
    // The title's height is set by its tallest caption, plus the title offset underneath.
    fY = Style.OffsetTitle + lowest;
    if (Style.FrameMiddle && Style.FrameWidth != 0) {
      HLine(Style.FrameWidth, Style.FrameColor);
      middleLine = true;
    }
  }
  // Forgets any row band, so a page closing during or after the title does not stretch an earlier
  // row's band.
  DropRowBand();
  if (fTitleBand) {
    const int top = fTitleBand->Top() + 2;
    fTitleBand->SetDim(fTitleBand->Left(), top, fTitleBand->Width(), std::max(0, fY - 1 - top));
    fTitleBand = nullptr;
  }
  fRowsOnPage = 0;
  fRowsSinceTitle = 0;
  // Without a middle frame line, a row line separates the title from the first row.
  if (Style.RowLines && !middleLine) HLine(Style.RowLinesWidth, Style.RowColorLines);
  if (OnTitleAfter) OnTitleAfter();
}

// ------------------------------------------------------------------ rows

void TDruckDataset::OutField(const TFieldDruckItem& it, int& bottom) {
  // OnOutFieldBefore may move the cell's y or suppress it; suppressed cells add nothing to the row
  // height, yet OnOutFieldAfter still runs. Right-aligned text is anchored 5 units inside the
  // inner right edge with alignment 2. NULLs and blobs print nothing but still reserve 10 units.
  int y = fY;
  bool print = true;
  if (OnOutFieldBefore) OnOutFieldBefore(it.field, y, print);
  if (print) {
    const int innerLeft = it.Left + it.padLeft + Style.OffsetColumns;
    const int innerWidth = it.Width - it.padLeft - it.padRight - 2 * Style.OffsetColumns;
    const int textWidth = std::max(20, innerWidth - 6);
    int b = y + 10;
    if (!it.field) {
      b = std::max(b, fBuilder->OutTextForm(innerLeft + 3, y + 3, std::to_string(fLfd), textWidth, 1, INT32_MAX));
    } else {
      const QVariant v = FieldValue(*fModel, fRow, it.field->column);
      const bool isNull = !v.isValid() || v.isNull();
      if (!isNull && it.field->kind != TFieldKind::Blob) {
        QString text = DisplayText(*it.field, v);
        if (OnGetFieldText) OnGetFieldText(*this, *it.field, fRow, text);
        const std::string s = CellText(text);
        if (!s.empty()) {
          const Qt::Alignment a = it.field->alignment;
          if (a & Qt::AlignRight)
            b = std::max(b, fBuilder->OutTextForm(innerLeft + innerWidth - 5, y + 3, s, textWidth, 2, INT32_MAX));
          else
            b = std::max(b, fBuilder->OutTextForm(innerLeft + 3, y + 3, s, textWidth, (a & Qt::AlignHCenter) ? 1 : 0, INT32_MAX));
        }
      }
    }
    bottom = std::max(bottom, b);
  }
  if (OnOutFieldAfter) OnOutFieldAfter(it.field, y);
}

void TDruckDataset::RecordRow() {
  // Each row gets the line offset above and below its tallest cell. The row number on the page
  // chooses the colour: with alternating colours, rows 2, 4 and so on after each title take
  // Color2.
  const int space = Style.OffsetLinesUse();
  CheckMinimalSpace(fY, space * 2 + 60);
  ++fRowsOnPage;
  ++fRowsSinceTitle;
  fRowBand = nullptr;
  if (Style.UseBackgroundcolor) {
    TColor c = Style.Color1;
    if (Style.UseAlternateColor && fRowsOnPage % 2 == 0) c = Style.Color2;
    // A band starts at the row top with a provisional height of 10 and is stretched to the
    // finished row below.
    if (!NearWhite(c)) fRowBand = Band(10, c);
  }
  fY += space;
  int lowest = fY;
  for (const TFieldDruckItem& it : fItems) OutField(it, lowest);
  fY = space + lowest;
  if (fRowBand) {
    fRowBand->SetDim(fRowBand->Left(), fRowBand->Top(), fRowBand->Width(), std::max(0, fY - fRowBand->Top()));
    fRowBand = nullptr;
  }
}

void TDruckDataset::SumRow(const TGridColumns& grid) {
  CheckMinimalSpace(fY, 60);
  // Backs up 2 units before the separating frame-width line. Each grid sum prints with its field's
  // alignment, and "Summen:" fills the first column only when that column has no sum of its own.
  fY -= 2;
  HLine(Style.FrameWidth, Style.FrameColor);
  fY += 1;
  int lowest = fY;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const TFieldDruckItem& it = fItems[i];
    const int innerLeft = it.Left + it.padLeft + Style.OffsetColumns;
    const int innerWidth = it.Width - it.padLeft - it.padRight - 2 * Style.OffsetColumns;
    const int textWidth = std::max(20, innerWidth - 6);
    auto sum = it.field ? grid.sums.find(it.field->column) : grid.sums.end();
    if (sum != grid.sums.end()) {
      const std::string s = CellText(sum->second);
      const Qt::Alignment a = it.field->alignment;
      if (a & Qt::AlignRight)
        lowest = std::max(lowest, fBuilder->OutTextForm(innerLeft + innerWidth - 5, fY + 2, s, textWidth, 2, INT32_MAX));
      else
        lowest = std::max(lowest, fBuilder->OutTextForm(innerLeft + 3, fY + 2, s, textWidth, (a & Qt::AlignHCenter) ? 1 : 0, INT32_MAX));
    } else if (i == 0) {
      lowest = std::max(lowest, fBuilder->OutTextForm(innerLeft + 3, fY + 2, "Summen:", textWidth, 0, INT32_MAX));
    }
  }
  fY = lowest + 2;
}

// ------------------------------------------------------------------ run

int TDruckDataset::OutToDruckJob(int yStart, int left, int width, const TGridColumns* grid) {
  if (!fJob) throw EKespError("DruckDataset.OutToDruckJob - DruckControl not assigned");
  // A second call during a run, for example from a callback, throws instead of nesting.
  if (fRunning) throw EKespError("DruckDataset.OutToDruckJob läuft bereits.");
  fRunning = true;
  fBuilder = std::make_unique<TJobBuilder>(*fJob);
  TDruckJob& job = *fJob;
  // The job's own break handlers are saved and chained. The Restore guard puts them back, clears
  // both band pointers and the running flag, and reports progress 0 however the run ends,
  // including by exception.
  fPrevPageBreak = job.OnPageBreak;
  fPrevBeforePageBreak = job.OnBeforePageBreak;
  struct Restore {
    TDruckDataset& t;
    ~Restore() {
      t.fJob->OnPageBreak = t.fPrevPageBreak;
      t.fJob->OnBeforePageBreak = t.fPrevBeforePageBreak;
      t.fTitleBand = t.fRowBand = nullptr;
      t.fRunning = false;
      if (t.OnProgressEvent) t.OnProgressEvent(t, 0);
    }
  } restore{*this};
  job.OnBeforePageBreak = [this](int y) {
    ClosePage();
    if (fPrevBeforePageBreak) fPrevBeforePageBreak(y);
  };
  job.OnPageBreak = [this](int& y) {
    if (fPrevPageBreak) fPrevPageBreak(y);
    fY = y;
    // After each break, the new page's table top is recorded for the column lines and the title is
    // repeated; y hands the resulting cursor back to the job.
    fTopOnPage = fY + 5;
    TitleBlock();
    y = fY;
  };

  fY = yStart;
  // A job without any page gets one carrying an error text, so the width below still has a page to
  // read.
  if (!job.PageList()) {
    fBuilder->NewFormular(-1);
    fBuilder->NewPage(1, -1, "Liste", true);
    fBuilder->FontName("Tahoma");
    fBuilder->SetFontSize(8);
    fY = fBuilder->OutTextForm(250, 250, "<f+>FEHLER:<F->\\\\Es wurde kein Blatt im aktuellem Druckjob gefunden!", -1, 0, -1);
  }
  const TRect margins = job.RandRect();
  // Negative left or width take the job's margin and the page width instead.
  fTableLeft = left < 0 ? margins.left : left;
  fTableWidth = width < 0 ? job.PageList()->PageWidth() : width;

  if (fModel) FetchAll(*fModel);
  // count is used only for the progress percentage; OnRecordCount may change it.
  int count = fModel ? fModel->rowCount() : 0;
  if (OnRecordCount) OnRecordCount(count);
  fRow = 0;
  if (OnGoFirst) OnGoFirst(fRow);
  SetUpColumns(grid);
  fLfd = 1;

  // The table top sits 5 below the start, so the column lines begin 3 units below yStart.
  fTopOnPage = fY + 5;
  TitleBlock();
  while (fModel && !Eof()) {
    if (OnBeforeNewLine) OnBeforeNewLine(fRow, fY);
    if (OnRecordBefore) OnRecordBefore(fRow);
    RecordRow();
    if (OnRecordAfter) OnRecordAfter(fRow);
    if (Style.RowLines) HLine(Style.RowLinesWidth, Style.RowColorLines);
    if (OnGoNext) OnGoNext(fRow);
    else ++fRow;
    ++fLfd;
    // Progress comes every tenth row as a rounded percentage: counter 50 of 200 rows gives 25.
    if (fLfd % 10 == 0 && OnProgressEvent && count > 0)
      OnProgressEvent(*this, RoundHalfEven(static_cast<double>(fLfd) / count * 100));
  }
  if (grid && !grid->sums.empty()) SumRow(*grid);
  if (OnBeforeEndLine) OnBeforeEndLine(*this, fY);
  ClosePage();
  // The returned cursor lies below the closing lines, ready for whatever the caller prints next.
  return fY;
}

}  // namespace kesp
