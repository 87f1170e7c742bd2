/*
 * Holds the pages of a print job together with forms, constant and external graphics, a string
 * allocator and a font list. fPageList, the current page, drives page numbering, geometry and what
 * the view shows. View notifications are sent only when a page list or page view exists, and
 * nested BeginUpdate/EndUpdate calls are counted so the view sees one pair. NewPage appends pages,
 * keeps the first page of each document in fGroupList, and may compact an older page. Clear tears
 * everything down in an order in which components still find the allocator they free into.
 */
#include "printjob/druckjob.h"

#include <algorithm>

#include "printjob/jobnotes.h"
#include "printjob/components_picture.h"
#include "printjob/jobglobals.h"

namespace kesp {

namespace {

// Pairs BeginUpdate with EndUpdate, so Clear's view changes are batched and the update level is
// restored even when a step throws.
struct UpdateScope {
  TDruckJob& job;
  explicit UpdateScope(TDruckJob& j) : job(j) { job.BeginUpdate(); }
  ~UpdateScope() { job.EndUpdate(); }
};

}  // namespace

// The current page's orientation wins; without pages the job-level orientation is used.
bool TDruckJobPaperDimension::Landscape() const {
  if (!fJob) return false;
  if (const TPage* p = fJob->PageList()) return p->Landscape();
  return fJob->Orientation() == TPrinterOrientation::poLandscape;
}

// ------------------------------------------------------------- lifecycle

TDruckJob::TDruckJob() { fItems.reserve(5000); }

TDruckJob::~TDruckJob() {
  // Set first so Clear skips PrinterCanvas->JobCleared; every step is wrapped so the destructor
  // never throws.
  fDestroying = true;
  try { ChartHost.reset(); } catch (...) {}
  try { fExternalGraphicList.reset(); } catch (...) {}
  try { PrinterCanvas.reset(); } catch (...) {}
  // With fView null, HasPageList and HasPageView are false, so Clear's BeginUpdate and EndUpdate
  // do nothing.
  fView = nullptr;
  try { Clear(); } catch (...) {}
}

void TDruckJob::Clear() {
  NoteModelChanged();
  UpdateScope update(*this);
  ++fClearCount;  // empties the font stack of the page building
  fLoadedComponents = 0;
  SetEditMode(false);
  fPrinterDeviceSequenzes.reset();
  if (fExternalGraphicList) fExternalGraphicList->Clear();
  ViewCall([](TDruckJobView& v) { v.ClearPageView(); });
  ViewCall([](TDruckJobView& v) { v.ClearLists(); });
  // The current and drawing page pointers are cleared before the pages are destroyed, so neither
  // is left dangling.
  fPageList = nullptr;
  fActualDrawPage = nullptr;
  // Pages are destroyed last to first, each in its own try, so one throwing destructor does not
  // stop the rest.
  for (size_t i = fItems.size(); i-- > 0;) {
    try { fItems[i].reset(); } catch (...) {}
  }
  fItems.clear();
  // fSheetStamp changes whenever the page list changes, here and in Add and DeletePage.
  ++fSheetStamp;
  fConstGraphicList.clear();
  fPictureIndex.Clear();
  fMetafileIndex.Clear();
  ForgetConstBitmapReorg();
  for (size_t i = fFormularList.size(); i-- > 0;) {
    try { fFormularList[i].reset(); } catch (...) {}
  }
  fFormularList.clear();
  fGroupList.clear();
  // Cleared only after pages and forms are gone, because text components free their strings into
  // this allocator in their destructors.
  fMemBase.Clear();
  fFontList.Clear();
  if (PrinterCanvas && !fDestroying) {
    try { PrinterCanvas->JobCleared(*this); } catch (...) {}
  }
}

// ------------------------------------------------------------------ view

bool TDruckJob::HasPageList() const { return fView && fView->HasPageList(); }
bool TDruckJob::HasPageView() const { return fView && fView->HasPageView(); }

void TDruckJob::BeginUpdate() {
  if (!HasPageList()) return;
  // Only the outermost call reaches the view: with two nested calls the level goes 1 then 2, and
  // only the first calls v.BeginUpdate.
  if (++fUpdateLevel == 1) ViewCall([](TDruckJobView& v) { v.BeginUpdate(); });
}

void TDruckJob::EndUpdate() {
  if (!HasPageList()) return;
  // An unmatched EndUpdate resets the level to 0 instead of letting it go negative.
  if (fUpdateLevel <= 0) {
    fUpdateLevel = 0;
    return;
  }
  if (--fUpdateLevel == 0) ViewCall([](TDruckJobView& v) { v.EndUpdate(); });
}

void TDruckJob::Invalidate() {
  if (HasPageView()) ViewCall([](TDruckJobView& v) { v.Invalidate(); });
}
void TDruckJob::Update() {
  if (HasPageView()) ViewCall([](TDruckJobView& v) { v.Update(); });
}
void TDruckJob::Repaint() {
  if (HasPageView()) ViewCall([](TDruckJobView& v) { v.Repaint(); });
}

void TDruckJob::FireChange() {
  if (OnChange) OnChange(*this, FirstDocumentPage(), fPageList);
}

void TDruckJob::Progress(double v) {
  if (!OnProgress) return;
  // Exceptions from the handler are swallowed, so reporting progress cannot abort the work.
  try {
    OnProgress(v);
  } catch (...) {
    // errors of the progress handler are ignored
  }
}

// ------------------------------------------------------------- pages

int TDruckJob::IndexOf(const TPage* page) const {
  if (!page) return -1;
  // Page numbers are 1-based positions, so Seite 5 is checked at index 4 first; the linear scan is
  // the fallback when numbering is out of step.
  int64_t guess = int64_t(page->Seite()) - 1;
  if (guess >= 0 && guess < Count() && fItems[static_cast<size_t>(guess)].get() == page)
    return static_cast<int>(guess);
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == page) return static_cast<int>(i);
  return -1;
}

int TDruckJob::Seite() const { return fPageList ? fPageList->Seite() : 0; }

void TDruckJob::SetSeite(int value) {
  // An out-of-range value keeps the current page but still selects index value-1 and the current
  // group in the list view.
  if (value >= 1 && value <= Count()) {
    fPageList = fItems[static_cast<size_t>(value - 1)].get();
    if (HasPageView()) {
      FireChange();
      Repaint();
    }
  }
  if (HasPageList()) {
    int group = Group();
    // Computed in 64 bits, so value = INT_MIN cannot overflow.
    int index = ClampToInt32(int64_t(value) - 1);
    ViewCall([&](TDruckJobView& v) { v.SelectPage(index); });
    ViewCall([&](TDruckJobView& v) { v.SelectDocument(group - 1); });
  }
}

void TDruckJob::ReloadPage() {
  if (!HasPageView()) return;
  FireChange();
  Repaint();
}

TPage* TDruckJob::FirstDocumentPage() const { return fPageList ? fPageList->DokumentPage() : nullptr; }

int TDruckJob::DokumentSeite() const { return fPageList ? fPageList->DocumentSeite() : 0; }

int TDruckJob::AnzahlSeitenDokument() const {
  if (Count() == 0) return 0;
  TPage* first = FirstDocumentPage();
  return first ? first->OwnGesamtPages() : 0;
}

std::string TDruckJob::DokumentName() const { return fPageList ? fPageList->PageName() : std::string(); }

int TDruckJob::Group() const { return fPageList ? fPageList->Group() : 0; }

void TDruckJob::SetGroup(int value) {
  if (fGroupList.empty()) return;
  // fGroupList holds the first page of each document, so the clamped value jumps to that
  // document's first page.
  value = std::clamp(value, 1, AnzahlDokumente());
  SetSeite(fGroupList[static_cast<size_t>(value - 1)]->Seite());
}

TPage* TDruckJob::NewPage(int internPage, int form, std::string_view bez, bool canReorg) {
  NoteModelChanged();
  // Before an internal page is added to an existing document, OnPageReady fires once for the
  // previous current page, guarded by PageReadyPerformed.
  if (internPage > 0 && !fGroupList.empty()) {
    // (the window message queue needs no polling here)
    if (fPageList && !fPageList->PageReadyPerformed()) {
      fPageList->SetPageReadyPerformed(true);
      if (OnPageReady) OnPageReady(*this, *fPageList);
    }
  }
  // From 20 pages on, the page 20 places from the end is compacted by saving and reloading it at
  // MaxFileVersion; with 25 pages that is index 5. Forms are skipped, and the margins are restored
  // on both the normal and the throwing path.
  if (canReorg && Count() >= 20) {
    TPage* p = fItems[static_cast<size_t>(Count() - 20)].get();
    if (!p->IsFormular()) {
      // Compact the page by writing and re-reading it.
      TRect margins = CurrentRandRect();
      std::vector<int> layers = p->FormularLayer();
      try {
        TLoadFileVersionScope version(MaxFileVersion);
        TMemoryStream scratch;
        p->SaveToStream(scratch, false);
        p->Clear();
        scratch.SetPosition(0);
        p->LoadFromStream(scratch);
      } catch (...) {
        SetCurrentRandRect(margins);
        throw;
      }
      SetCurrentRandRect(margins);
      p->SetFormularLayer(std::move(layers));  // re-reading reverses them
    }
  }
  auto owned = std::make_unique<TPage>(this, bez);
  TPage* page = owned.get();
  fPageList = page;
  Add(std::move(owned), internPage);
  // Page number 1 starts a new document: it is recorded in fGroupList and gets the default
  // margins.
  if (internPage == 1) {
    fGroupList.push_back(page);
    SetRandRect(kDefaultRandRect);
  }
  // -1 marks a page that is not a document's first; the first page's total is then set, so first
  // Seite 3 and new Seite 7 give 5, and a new first page gets 1.
  page->SetOwnGesamtPages(-1);
  page->SetGroup(AnzahlDokumente());
  page->SetSeite(Count());
  page->SetFormularNr(form);
  // New pages inherit orientation and paper size from the previous page.
  if (Count() > 1) {
    TPage* prev = fItems[static_cast<size_t>(Count() - 2)].get();
    page->SetOrientation(prev->Orientation());
    page->PaperDimension().Assign(prev->PaperDimension());
  }
  if (!fGroupList.empty()) {
    TPage* first = fGroupList.back();
    first->SetOwnGesamtPages(page->Seite() - first->Seite() + 1);
  }
  if (OnStartPage) {
    // The handler receives a local y that is discarded, and any exception it throws is ignored.
    int y = 0;
    try {
      OnStartPage(y);
    } catch (...) {
    }
  }
  return page;
}

// Forms are kept in fFormularList, not fItems, so they get no page number; the return value is the
// new form's index.
int TDruckJob::NewFormular(int parentFormular) {
  NoteModelChanged();
  auto owned = std::make_unique<TPage>(this, std::string_view());
  TPage* page = owned.get();
  fPageList = page;
  page->SetFormularNr(parentFormular);
  page->SetIsFormular(true);
  fFormularList.push_back(std::move(owned));
  return FormularCount() - 1;
}

int TDruckJob::Add(std::unique_ptr<TPage> item, int internPage) {
  NoteModelChanged();
  TPage* page = item.get();
  page->SetDocumentSeite(internPage);
  fItems.push_back(std::move(item));
  ++fSheetStamp;
  int idx = Count() - 1;
  if (HasPageList()) {
    ViewCall([&](TDruckJobView& v) { v.PageAdded(*page, page->Landscape()); });
    // RearrangePanel is called only while the job has one or two pages.
    if (Count() < 3) ViewCall([](TDruckJobView& v) { v.RearrangePanel(); });
    if (internPage == 1) ViewCall([&](TDruckJobView& v) { v.DocumentAdded(*page); });
  }
  return idx;
}

void TDruckJob::DeletePage(int index) {
  // A bad index throws EListError before anything changes.
  if (index < 0 || index >= Count()) throw EListError(index);
  NoteModelChanged();
  std::unique_ptr<TPage> page = std::move(fItems[static_cast<size_t>(index)]);
  if (page->fReorgMark != 0) ++fReorgStamp;
  fItems.erase(fItems.begin() + index);
  ++fSheetStamp;
  if (fPageList == page.get()) fPageList = nullptr;
  if (fActualDrawPage == page.get()) fActualDrawPage = nullptr;
  // The page is destroyed only after every pointer to it has been removed from the job.
  fGroupList.erase(std::remove(fGroupList.begin(), fGroupList.end(), page.get()), fGroupList.end());
  page.reset();
}

void TDruckJob::UpdatePageCapacity(TPage& page) {
  int n = page.Count();
  // Records the largest component count per page, capped at 1000, then trims the page's storage
  // when more than 32 slots are unused.
  if (n > fItemsProPage) fItemsProPage = std::min(n, 1000);
  auto& items = page.fItems;
  if (items.capacity() - items.size() > 32) items.shrink_to_fit();
}

// -------------------------------------------------------- forms, pictures

TPage* TDruckJob::Formular(int nr) const {
  if (nr < 0 || nr >= FormularCount()) return nullptr;
  return fFormularList[static_cast<size_t>(nr)].get();
}

int TDruckJob::AddConstGraphic(const TGraphic& g) {
  NoteModelChanged();
  fConstGraphicList.push_back(g.Clone());
  return static_cast<int>(fConstGraphicList.size()) - 1;
}

TExternalGraphicList& TDruckJob::ExternalGraphicList() {
  if (!fExternalGraphicList) fExternalGraphicList = std::make_unique<TExternalGraphicList>();
  return *fExternalGraphicList;
}

TExternalGraphic* TDruckJob::FindExternalGraphic(int baseKey, int subKey, int& saveSubKey) const {
  if (!fExternalGraphicList) return nullptr;
  return fExternalGraphicList->FindExternalGraphic(baseKey, subKey, saveSubKey);
}

void TDruckJob::SetExternalsAsInternalBitmaps(bool value) {
  if (!fExternalGraphicList) return;
  NoteModelChanged();
  TExternalGraphicList& list = *fExternalGraphicList;
  // Each external graphic not yet embedded is moved to the end of the constant list, and fConstBit
  // records its index there.
  if (value) {
    for (int i = 0; i < list.Count(); ++i) {
      TExternalGraphic* e = list.Items(i);
      if (e->fConstBit >= 0 || !e->fGraphic) continue;
      fConstGraphicList.push_back(std::move(e->fGraphic));
      e->fConstBit = static_cast<int>(fConstGraphicList.size()) - 1;
    }
    return;
  }
  std::vector<TExternalGraphic*> embedded;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->fConstBit >= 0) embedded.push_back(list.Items(i));
  // Restoring runs in descending fConstBit order, so erasing one entry does not shift indices
  // still to be processed; with 2 and 5, entry 5 goes first and 2 stays valid.
  std::sort(embedded.begin(), embedded.end(),
            [](auto* a, auto* b) { return a->fConstBit > b->fConstBit; });
  for (TExternalGraphic* e : embedded) {
    size_t idx = static_cast<size_t>(e->fConstBit);
    if (idx < fConstGraphicList.size()) {
      e->fGraphic = std::move(fConstGraphicList[idx]);
      fConstGraphicList.erase(fConstGraphicList.begin() + static_cast<long>(idx));
    }
    e->fConstBit = -1;
  }
}

void TDruckJob::SettleExternals() {
  if (!HasExternalGraphics()) return;
  bool saveAsInternal = true;
  // The default is to embed; the handler may change that through saveAsInternal.
  if (DocumentSaveExternalsAsInternalBitmaps) DocumentSaveExternalsAsInternalBitmaps(*this, saveAsInternal);
  SetExternalsAsInternalBitmaps(saveAsInternal);
}

TPrinterDeviceSequenzes& TDruckJob::EnsurePrinterDeviceSequenzes() {
  if (!fPrinterDeviceSequenzes) fPrinterDeviceSequenzes = std::make_unique<TPrinterDeviceSequenzes>();
  return *fPrinterDeviceSequenzes;
}

// -------------------------------------------------------------- geometry

TRect TDruckJob::RandRect() const { return CurrentRandRect(); }

void TDruckJob::SetRandRect(const TRect& r) {
  SetCurrentRandRect(r);
  if (fPageList) fPageList->SetRandRect(r);
}

int TDruckJob::FullPageWidth() const { return fPaperDimension.Width(); }
int TDruckJob::FullPageHeight() const { return fPaperDimension.Height(); }

int TDruckJob::PageWidth() const {
  TRect r = CurrentRandRect();
  // Paper width minus the left and right margins, computed in 64 bits and clamped.
  return ClampToInt32(int64_t(FullPageWidth()) - r.left - r.right);
}

int TDruckJob::PageHeight() const {
  TRect r = CurrentRandRect();
  return ClampToInt32(int64_t(FullPageHeight()) - r.top - r.bottom);
}

int TDruckJob::MaxOnPage(const TPage* page) const {
  if (!page) page = fPageList;
  if (page) return page->MaxOnPage();
  bool landscape = fOrientation == TPrinterOrientation::poLandscape;
  // Without a page: full height minus 220, and minus a further 125 in portrait; a 2970 portrait
  // height gives 2625.
  return ClampToInt32(int64_t(FullPageHeight()) - 220 - (landscape ? 0 : 125));
}

int TDruckJob::MaxOnPageHeader(const TPage* page) const {
  // Landscape always yields 2300, whatever the page.
  if (fOrientation == TPrinterOrientation::poLandscape) return 2300;
  if (!page) page = fPageList;
  if (page) return page->MaxOnPageHeader();
  return ClampToInt32(int64_t(FullPageHeight()) - 600 - 70);
}

bool TDruckJob::IsScan() const {
  if (fItems.empty()) return false;
  // An empty job is not a scan; otherwise every page must be one.
  return std::all_of(fItems.begin(), fItems.end(), [](const auto& p) { return p->IsScan(); });
}

// -------------------------------------------------------------- settings

std::string TDruckJob::Title() const {
  // A blank or whitespace-only title falls back to the default title.
  if (TrimText(fTitle).empty()) return "KESP - Druck";
  return fTitle;
}

void TDruckJob::SetEditMode(bool v) {
  if (v == fEditMode) return;
  fEditMode = v;
  if (OnEditModeChange) OnEditModeChange(*this);
}

void TDruckJob::SetNewPrnJobBreak(bool v) {
  NoteModelChanged();
  fNewPrnJobBreak = v;
  // Changing this option discards the printer canvas.
  PrinterCanvas.reset();
}

// Generates setters that return on an equal value, and otherwise note the change, assign and
// invalidate the page view.
#define KESP_SETTER(Name, field)            \
  void TDruckJob::Set##Name(decltype(field) v) { \
    if (field == v) return;                 \
    NoteModelChanged();                     \
    field = std::move(v);                   \
    Invalidate();                           \
  }
KESP_SETTER(Watermark, fWatermark)
KESP_SETTER(DrawGitter, fDrawGitter)
KESP_SETTER(DrawLeftFooter, fDrawLeftFooter)
KESP_SETTER(DrawPageNummerInternal, fDrawPageNummerInternal)
KESP_SETTER(ExactScale, fExactScale)
KESP_SETTER(PositionDX, fPositionMM_DX)
KESP_SETTER(PositionDY, fPositionMM_DY)
KESP_SETTER(ZoomedDX, fZoomedDX)
KESP_SETTER(ZoomedDY, fZoomedDY)
KESP_SETTER(Smooth, fSmooth)
#undef KESP_SETTER

void TDruckJob::SetExactScaleBk(TColor v) {
  if (fExactScaleBk == v) return;
  NoteModelChanged();
  fExactScaleBk = v;
  // The colour is used only when exact scale is on, so only then is a repaint requested.
  if (fExactScale) Invalidate();
}

void TDruckJob::OutBeforePrintPage2Event(TPage& page) {
  if (!OnBeforePrintPage2) return;
  try {
    OnBeforePrintPage2(page);
  } catch (...) {
  }
}

void TDruckJob::OutAfterPrintPage2Event(TPage& page) {
  if (!OnAfterPrintPage2) return;
  try {
    OnAfterPrintPage2(page);
  } catch (...) {
  }
}

// Copying is not supported; the call only adds an error note to the job.
void TDruckJob::CopyToClipBoard() { AddJobNote(TJobNoteKind::Error, "Sorry, von dieser Version nicht unterstützt!"); }

}  // namespace kesp
