#pragma once
// Building pages by code: the job's building interface. A TJobBuilder works
// on the current page of its job, appends components, keeps the job's
// printer canvas font in step with the font components it adds, measures
// text on that canvas, wraps text into lines and starts new pages when the
// space runs out. All positions are page units (tenths of a millimetre).
//
//   TDruckJob job;
//   TJobBuilder b(job);
//   b.NewPage(1, -1, "Rechnung 4711", true);
//   b.FontName("Arial");
//   b.SetFontSize(10);
//   int y = b.OutText(-1, 300, "Sehr geehrte Damen und Herren,");
//   y = b.OutTextForm(250, y + 40, longText, 1600, 3, -1);
//
// The builder keeps the work buffers and the font stack; the fonts
// themselves live on the job's printer canvas (render/page/printercanvas.h),
// so several builders on one job measure alike. Texts are code page 1252.
// Component pointers handed out stay valid until the page is compacted
// (NewPage compacts the page 20 places back).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printjob/colors.h"
#include "printjob/component.h"
#include "render/canvas/canvastypes.h"

namespace kesp {

class TDruckJob;
class TJobAttachment;
class TPage;
class TStream;
class TKCanvas;
class TBitmap;
class TJPEGImage;
class TGraphic;
class TMetafile;
class TTextFontHeight;
class TTextFontName;
class TSharpeRect;
class TLineRect;
class TBarCodePrn;

class TJobBuilder {
 public:
  explicit TJobBuilder(TDruckJob& job);
  ~TJobBuilder();
  TJobBuilder(const TJobBuilder&) = delete;
  TJobBuilder& operator=(const TJobBuilder&) = delete;

  TDruckJob& Job() const { return fJob; }
  // The job's printer canvas, on which all text is measured.
  TKCanvas& PrinterCanvas() const;
  // The current page; EListError when the job has none.
  TPage& CurrentPage() const;

  // ---------------------------------------------------------------- pages
  TPage* NewPage(int internPage, int form = -1, std::string_view bez = {}, bool canReorg = true);
  int NewFormular(int parentFormular);
  // Continues the current document on a new page (OnBeforePageBreak,
  // NewPage, OnPageBreak, the font re-added); returns the y to go on with.
  int MakeNewPage(int lastPosOnPage);
  // Whether fMinimal units fit below yPosition on the current page; when
  // they do not and doit is set, a new page is started and yPosition moves
  // to its top. fMinimal <= 0 always fits.
  bool CheckMinimalSpace(int& yPosition, int fMinimal, bool doit);

  // ---------------------------------------------------------------- fonts
  // A font-name component (nothing for an empty name), applied at once.
  void FontName(std::string_view value);
  // Height and styles go into the current font-height component: the last
  // component of the page when that is one, else a new one.
  void FontHeight(int xheight);
  // FontHeight(value * 5, rounded).
  void SetFontSize(double value);
  void FontBold(bool value);
  void FontItalic(bool value);
  void FontUnderline(bool value);
  // The printer canvas font as a pair of components (not added anywhere).
  void SaveFontOption(std::unique_ptr<TTextFontHeight>& TFH, std::unique_ptr<TTextFontName>& TFN);
  // Appends the pair (name first) to the current page and applies it.
  void ResetFontOption(std::unique_ptr<TTextFontHeight> TFH, std::unique_ptr<TTextFontName> TFN);
  void TextFont_Push();
  // Restores the last pushed font into the page; nothing on an empty stack.
  void TextFont_Pop();
  void TextFont_StackClear();
  // Clearing the job empties the stack too.
  int TextFont_StackCount() const;

  // ---------------------------------------------------------------- text
  // A text component at (x, y) unless the text is blank; x -1 is the left
  // margin. Returns y + the height of the text.
  int OutText(int x, int y, std::string_view text);
  // Wraps the text into formatted text components (xAlign 0 left, 1 centred,
  // 2 right edge at x, 3 and 4 justified), starting new pages below maxY.
  // Two backslashes force a line break, "?" and a backslash break only after
  // non-blank text; inline codes are measured as they will draw, code A is a
  // tab stop. xwidth -1 reaches the right margin, maxY -1 the bottom margin.
  // Returns the y below the last line.
  int OutTextForm(int x, int y, std::string_view textorg, int xwidth = -1, uint8_t xAlign = 0,
                  int maxY = -1);

  // ---------------------------------------------------------------- shapes
  // A filled rectangle; left -1 is the left margin, width -1 the page width.
  TSharpeRect* Line(int left, int top, int width, int height, TColor color);
  // A rule across the text width.
  TSharpeRect* Line(int atop, int aheight, TColor color);
  TLineRect* LineReal(int left, int top, int width, int height, TColor color, TPenStyle style);

  // ---------------------------------------------------------------- pictures
  // Components holding copies (a bitmap as 24 bits); r is the top.
  void DrawBitmap(const TBitmap& value, int l, int r, int w, int h);
  void DrawJpeg(const TJPEGImage& value, int l, int r, int w, int h);
  void DrawGraphic(const TGraphic& value, int l, int r, int w, int h);
  // A width or height below 1 follows from the other and the picture's
  // aspect ratio. Errors are ignored: then nothing is added.
  void DrawMetaFile(const TMetafile& value, int l, int r, int w, int h);
  // Copies into the shared pictures; returns the index.
  int AddConstBitmap(const TBitmap& value);
  int AddConstGraphic(const TGraphic& value);
  // A link to shared picture value.
  void DrawLinkBitmap(int value, int l, int r, int w, int h);
  // An outside picture by base key, fetched at once through the job's
  // ExternalGrafikEvent.
  void DrawExternalBitmap(int fBase, int l, int r, int w, int h);

  // ---------------------------------------------------------------- others
  // A data container with a copy of the stream (nullptr: no data).
  void DataObject(std::string_view aBezeichnung, TStream* aStream);
  TBarCodePrn* OutBarCode(int aLeft, int aTop, int aWidth, int aHeight, TColor aColor,
                          TColor aBackColor, int aType, std::string_view aText, double aGrad,
                          bool aDrawText, bool aCheckSum);
  void OutBeforePrintPage2Event(TPage& page);
  void OutAfterPrintPage2Event(TPage& page);

  // ---------------------------------------------------------------- picture files
  // Appends a page holding the JPEG file's picture (scaled to fit A4 at 150
  // dpi when larger) to the last document (a new document when the job is
  // empty). autoJpeg re-encodes through the picture converter, otherwise
  // through the scanner access. Errors show as an error box; false then.
  bool PictureFileToJob(const std::string& fileName, bool autoJpeg);
  // The same, raising the error ("Fehler, eingelesenes Bild hat ein
  // ungültiges Format.\r" and the reason) instead of showing it.
  void PictureFileToJobOrThrow(const std::string& fileName, bool autoJpeg);
  // Sorts the list by modification time (oldest first; the list keeps that
  // order) and adds every file; the failures are shown together at the end.
  void DocumentFromPicturesList(std::vector<std::string>& sourceList, bool autoJpeg);
  // Offers the files to choose (filter in the Windows notation) and returns
  // the chosen ones; empty when nothing was chosen.
  using TFileChoice = std::function<std::vector<std::string>(const std::string& filter)>;
  // Asks whether to empty a job that has pages, adds chosen files until the
  // operator wants no further page, removes empty pages and re-reads the job.
  void DocumentFromPictures(bool autoJpeg, const TFileChoice& chooseFiles);
  // Scans pages (one with quickScan, else until the operator wants no
  // further page or the feeder is empty) and appends them like picture
  // files. "Nichts gescannt" when no scanner delivered anything.
  void TwainScanDocuments(bool autoJpeg, bool quickScan);
  // The scanners offered (SANE device names with their description).
  std::vector<std::string> TwainSources() const;
  // Chooses the scanner by device name; empty takes the first one found.
  void TwainSelectSoucre(const std::string& deviceName) { fScanSource = deviceName; }

  // Sizes of the work buffers (the working copy grows in steps of 1024
  // beyond the text length + 200; the line buffer grows with its line).
  size_t BufferLen() const { return fBuffer.size(); }
  const std::string& LineBuffer() const { return fLine; }

 private:
  struct TFontState {
    std::string name;  // code page 1252
    int height = 0;
    uint8_t bold = 0, italic = 0, underline = 0;
  };

  TTextFontHeight& CurrentFontHeight();
  void ApplyFontHeight(TTextFontHeight& c);
  TFontState CanvasFontState() const;
  std::unique_ptr<TTextFontName> MakeFontName(const std::string& name);
  std::unique_ptr<TTextFontHeight> MakeFontHeight(const TFontState& s);
  // Width of one character on the printer canvas (cached per font).
  int CharWidth(unsigned char c);
  // Appends a page with one JPEG picture to the last document.
  void AddJpegPage(const std::string& jpegBytes, const std::string& pageName);
  // Prepares the working copy of a text; returns its length.
  size_t PrepareBuffer(std::vector<char>& buffer, std::string_view text);

  TDruckJob& fJob;
  // the job's printer canvas as last looked up, with the slot's owner
  mutable std::shared_ptr<TJobAttachment> fCanvasSlot;
  mutable TKCanvas* fCanvas = nullptr;
  std::vector<char> fBuffer;  // working copy of the text being wrapped
  std::string fLine;          // the line being collected (pTemp)
  // Valid while the job's ClearCount is fStackClearCount.
  mutable std::vector<TFontState> fFontStack;
  mutable uint64_t fStackClearCount = 0;
  std::vector<TFontState>& FontStack() const;
  std::string fScanSource;
  int fWrapDepth = 0;         // OutTextForm from within a page break handler
  // character widths of the font last measured (-1: not yet measured)
  std::vector<int> fWidths;
  TKFont fWidthFont;
  const TKCanvas* fWidthCanvas = nullptr;
};

}  // namespace kesp
