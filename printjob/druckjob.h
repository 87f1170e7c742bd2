#pragma once
// The print job: pages in documents, form pages, shared and outside
// pictures, fonts and printer control sequences; reading and writing print
// files and the operations that reorganise a finished job.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "printjob/externalgraphics.h"
#include "printjob/fontlist.h"
#include "printjob/graphics.h"
#include "printjob/membase.h"
#include "printjob/metafileindex.h"
#include "printjob/page.h"
#include "printjob/pictureindex.h"
#include "printjob/sequences.h"
#include "printjob/streams.h"
#include "printjob/view.h"

namespace kesp {

class TDruckJob;

class TDruckJobPaperDimension : public TCustomPaperDimension {
 public:
  explicit TDruckJobPaperDimension(const TDruckJob* job) : fJob(job) {}

 protected:
  bool Landscape() const override;

 private:
  const TDruckJob* fJob;
};

// Something another library keeps with a job (the printer canvas ...).
class TJobAttachment {
 public:
  virtual ~TJobAttachment() = default;
  // The job was cleared.
  virtual void JobCleared(TDruckJob& /*job*/) {}
};

// Shape of a print file: container or bare body, and per stored body its
// sizes and version (bwatool info).
struct TPrintFileBodyInfo {
  int64_t offset = 0;      // of the stored body in the file
  int64_t storedSize = 0;
  int64_t plainSize = -1;  // -1: not readable
  bool compressed = false;
  int version = 0;
};
struct TPrintFileInfo {
  bool container = false;
  int headerVersion = 0;
  int bodyCount = 0;
  std::vector<TPrintFileBodyInfo> bodies;
};
TPrintFileInfo AnalyzePrintFile(TStream& s);

// The 26-byte container header.
constexpr int kContainerHeaderSize = 26;
bool IsContainerHeader(const uint8_t* p, int64_t n);

class TDruckJob {
 public:
  TDruckJob();
  virtual ~TDruckJob();
  TDruckJob(const TDruckJob&) = delete;
  TDruckJob& operator=(const TDruckJob&) = delete;

  // ------------------------------------------------------------ pages
  int Count() const { return static_cast<int>(fItems.size()); }
  TPage* Pages(int i) const { return fItems.at(static_cast<size_t>(i)).get(); }
  const std::vector<std::unique_ptr<TPage>>& PageItems() const { return fItems; }
  int IndexOf(const TPage* page) const;
  // The current page (being built or shown), or nullptr.
  TPage* PageList() const { return fPageList; }
  TPage* Page() const { return fPageList; }
  TPage* ActivePage() const { return fPageList; }
  void SetPageList(TPage* page) { fPageList = page; }
  // Number of the current page (0 without one); setting 1..count selects it.
  int Seite() const;
  void SetSeite(int value);
  void ReloadPage();
  TPage* FirstDocumentPage() const;
  int DokumentSeite() const;
  int AnzahlSeiten() const { return Count(); }
  int AnzahlSeitenDokument() const;
  int AnzahlDokumente() const { return static_cast<int>(fGroupList.size()); }
  std::string DokumentName() const;
  // Document number of the current page; setting selects a document's first page.
  int Group() const;
  void SetGroup(int value);
  const std::vector<TPage*>& GroupList() const { return fGroupList; }

  // Appends a page; internPage is its number in its document (1 starts one).
  TPage* NewPage(int internPage, int form, std::string_view bez, bool canReorg);
  // Appends a form page; returns its number.
  int NewFormular(int parentFormular);
  // Appends a page object; returns its index.
  int Add(std::unique_ptr<TPage> item, int internPage);
  // Removes the page at index from the list and releases it.
  void DeletePage(int index);

  // ------------------------------------------------------------ forms, pictures, fonts
  const std::vector<std::unique_ptr<TPage>>& FormularList() const { return fFormularList; }
  int FormularCount() const { return static_cast<int>(fFormularList.size()); }
  TPage* Formular(int nr) const;
  std::vector<std::unique_ptr<TGraphic>>& ConstGraphicList() { return fConstGraphicList; }
  const std::vector<std::unique_ptr<TGraphic>>& ConstGraphicList() const { return fConstGraphicList; }
  // Appends a copy of the picture to the shared pictures; returns its index.
  int AddConstGraphic(const TGraphic& g);
  TExternalGraphicList& ExternalGraphicList();
  bool HasExternalGraphics() const { return fExternalGraphicList && fExternalGraphicList->Count() > 0; }
  TExternalGraphic* FindExternalGraphic(int baseKey, int subKey, int& saveSubKey) const;
  // Embeds the outside pictures into the shared pictures, or takes them back.
  void SetExternalsAsInternalBitmaps(bool value);
  TFontCheckList& FontList() { return fFontList; }
  TPrinterDeviceSequenzes* PrinterDeviceSequenzes() const { return fPrinterDeviceSequenzes.get(); }
  TPrinterDeviceSequenzes& EnsurePrinterDeviceSequenzes();
  void SetPrinterDeviceSequenzes(std::unique_ptr<TPrinterDeviceSequenzes> s) {
    NoteModelChanged();
    fPrinterDeviceSequenzes = std::move(s);
  }
  TMemBase& MemBase() { return fMemBase; }
  // The metafile components read since the last Clear, by their stored bytes.
  TMetafileIndex& MetafileIndex() { return fMetafileIndex; }

  // ------------------------------------------------------------ geometry
  TDruckJobPaperDimension& PaperDimension() { return fPaperDimension; }
  TPrinterOrientation Orientation() const { return fOrientation; }
  void SetOrientation(TPrinterOrientation o) { fOrientation = o; }
  // Current margins (shared by all jobs); setting also sets the current page's.
  TRect RandRect() const;
  void SetRandRect(const TRect& r);
  int PageWidth() const;
  int PageHeight() const;
  int FullPageWidth() const;
  int FullPageHeight() const;
  int MaxOnPage(const TPage* page = nullptr) const;
  int MaxOnPageHeader(const TPage* page = nullptr) const;
  bool IsScan() const;

  // ------------------------------------------------------------ settings
  std::string Title() const;  // "KESP - Druck" when blank
  void SetTitle(std::string t) { fTitle = std::move(t); }
  const std::string& Filename() const { return fFilename; }
  void SetFilename(std::string f) { fFilename = std::move(f); }
  bool SilentMode() const { return fSilentMode; }
  void SetSilentMode(bool v) { fSilentMode = v; }
  bool EditMode() const { return fEditMode; }
  void SetEditMode(bool v);
  int ItemsProPage() const { return fItemsProPage; }
  bool NewPrnJobBreak() const { return fNewPrnJobBreak; }
  void SetNewPrnJobBreak(bool v);
  bool FormularDoPrintAll = false;
  int FormularDoPrintSteuerCodes = 0;
  bool DoubleSite = false;
  int DoubleSiteNummer = 1;

  // Drawing settings; a change repaints the attached views.
  const std::string& Watermark() const { return fWatermark; }
  void SetWatermark(std::string v);
  bool DrawGitter() const { return fDrawGitter; }
  void SetDrawGitter(bool v);
  bool DrawLeftFooter() const { return fDrawLeftFooter; }
  void SetDrawLeftFooter(bool v);
  bool DrawPageNummerInternal() const { return fDrawPageNummerInternal; }
  void SetDrawPageNummerInternal(bool v);
  bool ExactScale() const { return fExactScale; }
  void SetExactScale(bool v);
  TColor ExactScaleBk() const { return fExactScaleBk; }
  void SetExactScaleBk(TColor v);
  int PositionDX() const { return fPositionMM_DX; }
  int PositionDY() const { return fPositionMM_DY; }
  void SetPositionDX(int v);
  void SetPositionDY(int v);
  double ZoomedDX() const { return fZoomedDX; }
  double ZoomedDY() const { return fZoomedDY; }
  void SetZoomedDX(double v);
  void SetZoomedDY(double v);
  bool Smooth() const { return fSmooth; }
  void SetSmooth(bool v);
  // Masked text (S+ / S-) and the page being drawn (placeholders).
  bool fSensible = false;
  TPage* fActualDrawPage = nullptr;

  // Slots for other libraries: the printer canvas (dropped by
  // SetNewPrnJobBreak(true), told by Clear) and the chart host.
  std::shared_ptr<TJobAttachment> PrinterCanvas;
  std::shared_ptr<TJobAttachment> ChartHost;
  // The sheet numbering of the pages (printing/sequences_sheets), kept while
  // SheetStamp and the sequence table stay the same.
  mutable std::shared_ptr<TJobAttachment> SheetNumbering;
  // Counts changes of the page list, the documents' page numbers and the
  // trays; code that changes a page's tray name after building calls
  // NoteSheetsChanged.
  uint64_t SheetStamp() const { return fSheetStamp; }
  void NoteSheetsChanged() { ++fSheetStamp; }

  // ------------------------------------------------------------ view
  void SetView(TDruckJobView* view) { fView = view; }
  TDruckJobView* View() const { return fView; }
  bool HasPageList() const;
  bool HasPageView() const;
  // Only while a page list box is attached: counts the level and suspends
  // the list boxes and the page view.
  void BeginUpdate();
  void EndUpdate();
  int UpdateLevel() const { return fUpdateLevel; }
  void Invalidate();
  void Update();
  void Repaint();

  // ------------------------------------------------------------ lifecycle
  // Removes everything (margins stay).
  void Clear();
  // Counts the calls of Clear: the page building empties its font stack
  // when the job was cleared since it last looked.
  uint64_t ClearCount() const { return fClearCount; }

  // ------------------------------------------------------------ print files
  // Reads a container or a bare body; takes the stream and releases it in
  // every case. Without append the job is cleared first. All or nothing:
  // when reading fails, the pages, forms and pictures read by this call are
  // removed again (an append leaves the job as it was).
  void LoadFromStream(std::unique_ptr<TStream> s, bool append = false);
  // Reads one stored body from position 0; may replace s by a decompressed stream.
  void LoadFromStreamInternal(std::unique_ptr<TStream>& s, double minGauge, double maxGauge);
  // Reads one bare body; s stays the caller's.
  void AddDocumentsFromStream(TStream& s);
  // As LoadFromStream for one stored body that was inflated already (by
  // DecompressStreamInPlace); the bytes are read as they are. pictureKeys:
  // keys of the body's shared picture records in their order, where known
  // (TPictureIndex).
  void LoadInflatedBody(std::unique_ptr<TStream> s, bool append,
                        const std::vector<TPictureKey>* pictureKeys = nullptr);
  // A container with one body at the current position.
  void SaveToStream(TStream& mainStream);
  // Adds the job as a further body; an empty stream gets a new container.
  // When writing fails the stream is restored to what it was.
  void AppendToStream(TStream& mainStream);
  void AppendToFile(const std::string& fileName);
  // Asks before appending to or replacing an existing file.
  void SaveToFile(const std::string& fileName);
  // A bare body with the pages of one document (1-based; negative: current).
  void SaveDocumentToStream(TStream& mainStream, int documentNr);
  void SaveDocumentToFile(const std::string& fileName, int documentNr);
  // Loads a whole file; errors are shown, not raised. True on success.
  bool LoadFromFile(const std::string& fileName);
  // Copying the whole job is not offered.
  void CopyToClipBoard();
  // Estimate of a plain body's size.
  int64_t StreamSize();

  // ------------------------------------------------------------ job operations
  int EmptyPagesRemoveDocument(TPage* firstPage, bool useVisualMode);
  int EmptyPagesRemoveAll(bool useVisualMode, bool doShowMessage);
  void MergeDocumentFromStream(TStream& s);
  int MergeDebitors(std::string_view debString);
  std::string DebitorKey(int pageIndex, std::string_view debString) const;
  void ReOrgDrawingPreview();
  void ReorgPages();
  // Holds each shared picture once. Repeated calls only look at what was
  // added since the previous call; the whole job is walked again when pages
  // were removed or moved or shared pictures were replaced.
  bool ReorgConstBitmaps();
  // Drops what the previous ReorgConstBitmaps remembered: the next call walks the whole job.
  void ForgetConstBitmapReorg();
  void ReAssignJpegs();

  // Fires OnBeforePrintPage2 / OnAfterPrintPage2 (errors ignored).
  void OutBeforePrintPage2Event(TPage& page);
  void OutAfterPrintPage2Event(TPage& page);

  // ------------------------------------------------------------ events
  std::function<void(TDruckJob&, TPage* firstPage, TPage* page)> OnChange;
  std::function<void(double)> OnProgress;
  std::function<void(int& yPosition)> OnPageBreak;
  std::function<void(int& yPosition)> OnStartPage;
  std::function<void(int yPosition)> OnBeforePageBreak;
  std::function<void(TDruckJob&, TPage&)> OnPageReady;
  std::function<void(TPage&)> OnBeforePrintPage2;
  std::function<void(TPage&)> OnAfterPrintPage2;
  std::function<void(TDruckJob&)> OnLoadFromFile;
  std::function<void(TDruckJob&)> OnBeforeSaveToFile;
  std::function<void(TDruckJob&)> OnAfterSaveToFile;
  std::function<void(TDruckJob&)> OnEditModeChange;
  // Supplies an outside picture: writes a picture record (or a BMP file) into out.
  std::function<void(TDruckJob&, int baseKey, int& subKey, TStream& out)> ExternalGrafikEvent;
  // Decides whether outside pictures are embedded when saving (starts true).
  std::function<void(TDruckJob&, bool& saveAsInternal)> DocumentSaveExternalsAsInternalBitmaps;

 private:
  friend class TPage;
  void Progress(double v);
  void FireChange();
  template <typename F>
  void ViewCall(F&& f);
  void SettleExternals();
  void SaveToStreamInternal(TStream& mainStream);
  void WriteBodyStart(TStream& s);
  void WriteTrailer(TStream& s);
  void ReadBody(TStream& s, double minGauge, double maxGauge,
                const std::vector<TPictureKey>* pictureKeys = nullptr);
  // What a load started with; RollBackTo removes everything added since.
  struct TLoadMark {
    size_t pages = 0, forms = 0, pictures = 0;
    bool sequences = false;
    // the current and the drawn page before the load (a load makes its forms current)
    TPage* current = nullptr;
    TPage* drawn = nullptr;
  };
  TLoadMark MarkForLoad() const;
  void RollBackTo(const TLoadMark& mark) noexcept;
  void UpdatePageCapacity(TPage& page);
  bool ReorgConstBitmapsFull();
  bool ReorgConstBitmapsIncremental();
  bool CanReorgIncrementally() const;
  void RememberConstBitmapReorg();
  // A walked page got new components or a changed picture link.
  void ReorgPageTouched(TPage& page);
  void RenumberPictureLinks(TPage& p, size_t first, const std::vector<int>& ids, int kept,
                            std::vector<TPage*>& again);
  void RenumberExternalPictureLinks(size_t first, const std::vector<int>& ids);
  void DropConstGraphics(size_t first, const std::vector<bool>& drop);

  // What ReorgConstBitmaps saw last time (kept before the pages: pages
  // released with the job still report to it).
  struct TConstBitmapReorgState {
    bool valid = false;
    uint64_t stamp = 0;                      // fReorgStamp at that time
    struct Kept {
      const TGraphic* graphic;
      const char* data;
      size_t size;
    };
    std::vector<Kept> kept;                  // the shared pictures afterwards
    std::unordered_multimap<size_t, size_t> byContent;  // hash of the bytes -> index in kept
    std::unordered_map<const char*, size_t> byData;     // address of the bytes -> index in kept
    size_t pagesDone = 0, formsDone = 0;
    const TPage* lastPage = nullptr;
    const TPage* lastForm = nullptr;
    std::vector<TPage*> touched;             // walked pages to look at again
  };
  TConstBitmapReorgState fReorg;
  // Counts removals and moves of walked pages and components.
  uint64_t fReorgStamp = 0;
  uint64_t fSheetStamp = 0;
  // Counts a change of the sheets when an operation that moves or renumbers
  // pages ends (also when it ends by an error).
  struct TSheetChangeScope {
    uint64_t& stamp;
    ~TSheetChangeScope() { ++stamp; }
  };

  TMemBase fMemBase;  // first: outlives the pages whose texts it holds
  uint64_t fClearCount = 0;
  int64_t fLoadedComponents = 0;  // components read by loads since the last Clear (the per-job limit)
  std::vector<std::unique_ptr<TPage>> fItems;
  TPage* fPageList = nullptr;
  std::vector<TPage*> fGroupList;
  std::vector<std::unique_ptr<TPage>> fFormularList;
  std::vector<std::unique_ptr<TGraphic>> fConstGraphicList;
  TPictureIndex fPictureIndex;  // the shared pictures read, by their bytes
  TMetafileIndex fMetafileIndex;
  std::unique_ptr<TExternalGraphicList> fExternalGraphicList;
  TFontCheckList fFontList;
  std::unique_ptr<TPrinterDeviceSequenzes> fPrinterDeviceSequenzes;
  TDruckJobPaperDimension fPaperDimension{this};
  TPrinterOrientation fOrientation = TPrinterOrientation::poPortrait;
  std::string fTitle;
  std::string fFilename;
  int fItemsProPage = 40;
  int fUpdateLevel = 0;
  bool fSilentMode = false;
  bool fEditMode = false;
  bool fNewPrnJobBreak = true;
  bool fDestroying = false;
  TDruckJobView* fView = nullptr;

  std::string fWatermark;
  bool fDrawGitter = false, fDrawLeftFooter = false, fDrawPageNummerInternal = false;
  bool fExactScale = false, fSmooth = false;
  TColor fExactScaleBk = kColorNone;
  int fPositionMM_DX = 0, fPositionMM_DY = 0;
  double fZoomedDX = 1.0, fZoomedDY = 1.0;
};

template <typename F>
void TDruckJob::ViewCall(F&& f) {
  if (!fView) return;
  try {
    f(*fView);
  } catch (...) {
    // errors of the attached lists and views are ignored
  }
}

}  // namespace kesp
