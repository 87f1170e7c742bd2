#pragma once
// One page or form page: an ordered list of components with the page's
// numbers, form and layer forms, margins, orientation, paper and watermarks.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/printerorientation.h"
#include "printjob/component.h"
#include "printjob/types.h"

namespace kesp {

class TDruckJob;
class TPage;


// Paper size: format 9 is A4 (always 2100 x 2970), 256 a user size, other
// values Windows paper codes. Width and height are the portrait size.
class TCustomPaperDimension {
 public:
  virtual ~TCustomPaperDimension() = default;
  int PaperFormat() const { return fPaperFormat; }
  int PaperWidth() const { return fPaperWidth; }
  int PaperHeight() const { return fPaperHeight; }
  // Format 9 restores 2100 x 2970.
  void SetPaperFormat(int v);
  // A different value switches the format to 256 (user size).
  void SetPaperWidth(int v);
  void SetPaperHeight(int v);
  void Assign(const TCustomPaperDimension& o);
  // The values as a page record stores them (format 9 gives A4).
  void SetStored(int format, int width, int height);
  // Size in the owner's orientation.
  int Width() const { return Landscape() ? fPaperHeight : fPaperWidth; }
  int Height() const { return Landscape() ? fPaperWidth : fPaperHeight; }

 protected:
  virtual bool Landscape() const = 0;

 private:
  int fPaperFormat = 9;
  int fPaperWidth = 2100;
  int fPaperHeight = 2970;
};

class TPagePaperDimension : public TCustomPaperDimension {
 public:
  explicit TPagePaperDimension(const TPage* page) : fPage(page) {}

 protected:
  bool Landscape() const override;

 private:
  const TPage* fPage;
};

struct TPageBins {
  std::string SEQUENZNAME;  // tray sequence name, at most 255 characters
};

using TSHA = std::array<uint8_t, 20>;

// The component list of a page without components (for walks that skip pages).
inline const std::vector<std::unique_ptr<TPageComponent>> kNoComponents;

class TPage {
 public:
  TPage(TDruckJob* parentDruckJob, std::string_view documentName);
  ~TPage();
  TPage(const TPage&) = delete;
  TPage& operator=(const TPage&) = delete;

  // ---- components
  int Count() const { return static_cast<int>(fItems.size()); }
  TPageComponent* Items(int i) const { return fItems.at(static_cast<size_t>(i)).get(); }
  const std::vector<std::unique_ptr<TPageComponent>>& Components() const { return fItems; }
  // Appends the component and makes this page its owner; returns it.
  TPageComponent* Add(std::unique_ptr<TPageComponent> c);
  template <typename T>
  T* Add(std::unique_ptr<T> c) { return static_cast<T*>(Add(std::unique_ptr<TPageComponent>(std::move(c)))); }
  // Removes and releases component i.
  void Delete(int i);
  // Releases every component (last first) and the layer list.
  void Clear();
  // A picture link on this page was changed (for the shared picture reorganisation).
  void NoteLinkChanged();
  // Replaces text in every text component.
  void TextReplace(std::string_view source, std::string_view dest);

  // ---- page record
  // Header and component records; with integrate the form's and layer forms'
  // components come first and no form references are written.
  void SaveToStream(TStream& s, bool integrateFormularAndLayers = false);
  // Only the component records (forms first when integrating).
  void SaveToStreamContent(TStream& s, bool integrateFormularAndLayers);
  void LoadFromStream(TStream& s) { LoadFromStream(s, fDocumentSeite == 1); }
  void LoadFromStream(TStream& s, bool firstDocumentPageHeader);
  // 17 plus the component estimates.
  int64_t StreamSize() const;

  // ---- numbers and document
  TDruckJob* DruckJob() const { return fParentDruckJob; }
  int Seite() const { return fSeite; }
  void SetSeite(int v) { NoteModelChanged(); fSeite = v; }
  int DocumentSeite() const { return fDocumentSeite; }
  void SetDocumentSeite(int v) { NoteModelChanged(); fDocumentSeite = v; }
  int Group() const { return fGroup; }
  void SetGroup(int v) { NoteModelChanged(); fGroup = v; }
  // The first page of the page's document; nullptr for form pages.
  TPage* DokumentPage() const;
  // Page count of the page's document (from its first page).
  int DocumentGesamtPages() const;
  // The page's own field: the document's page count on first pages, -1 elsewhere.
  int OwnGesamtPages() const { return fDocumentGesamtPages; }
  void SetOwnGesamtPages(int v) { NoteModelChanged(); fDocumentGesamtPages = v; }
  std::string PageName() const { return std::string(PageNameView()); }
  std::string_view PageNameView() const { return {fDocumentName ? fDocumentName : "", static_cast<size_t>(fDocumentNameLen)}; }
  // Trims the value; a different name replaces the stored one.
  void SetPageName(std::string_view name);

  // First page's document data (reading and writing go to the first page).
  int DocumentDebitor() const;
  int DocumentDebitorI() const { return DocumentDebitor(); }
  void SetDocumentDebitor(int v);
  // Five digits with leading zeros; empty below 0.
  std::string DocumentDebitorS() const;
  // Days since 30 December 1899; 0 when the stored value is 0 or less.
  double DocumentDatum() const;
  void SetDocumentDatum(double v);
  int DocumentDatumI() const;
  // "dd.MM.yyyy"; empty when 0 or less.
  std::string DocumentDatumS() const;
  std::string DokumentWatermark() const;
  void SetDokumentWatermark(std::string v);
  // The document watermark, or the page's own when that is empty.
  std::string DokumentPageWatermark() const;
  const std::string& PageWatermark() const { return fPageWatermark; }
  void SetPageWatermark(std::string v) { NoteModelChanged(); fPageWatermark = std::move(v); }
  // The page's own stored fields (as the page record holds them).
  int OwnDebitor() const { return fDocumentDebitor; }
  int OwnDatum() const { return fDocumentDatum; }
  const std::string& OwnDokumentWatermark() const { return fDokumentWatermark; }
  void SetOwnDebitor(int v) { NoteModelChanged(); fDocumentDebitor = v; }
  void SetOwnDatum(int v) { NoteModelChanged(); fDocumentDatum = v; }
  void SetOwnDokumentWatermark(std::string v) { NoteModelChanged(); fDokumentWatermark = std::move(v); }

  // ---- forms
  bool IsFormular() const { return fIsFormular; }
  void SetIsFormular(bool v) { NoteModelChanged(); fIsFormular = v; }
  int FormularNr() const { return fFormular; }
  void SetFormularNr(int v) { NoteModelChanged(); fFormular = v; }
  // The form page of FormularNr, or nullptr.
  TPage* Formular() const;
  // Form pages only; elsewhere an error message and no change.
  bool FormularDoPrint() const { return fFormularDoPrint; }
  void SetFormularDoPrint(bool v);
  // Layer forms in drawing order; at most 255.
  const std::vector<int>& FormularLayer() const { return fFormularLayer; }
  // Moves an existing ID to the end; raises on a 256th entry.
  void AddFormularLayer(int id);
  void SetFormularLayer(std::vector<int> layers) { NoteModelChanged(); fFormularLayer = std::move(layers); }
  // For a form page: the form pages and pages drawn on it (forms first).
  std::vector<TPage*> DependPagesFromThisFormular() const;

  // ---- geometry
  TPrinterOrientation Orientation() const { return fOrientation; }
  void SetOrientation(TPrinterOrientation o);
  bool Landscape() const { return fOrientation == TPrinterOrientation::poLandscape; }
  TPagePaperDimension& PaperDimension() { return fPaperDimension; }
  const TPagePaperDimension& PaperDimension() const { return fPaperDimension; }
  const TRect& RandRect() const { return fRandRect; }
  void SetRandRect(const TRect& r) { NoteModelChanged(); fRandRect = r; }
  int FullPageWidth() const { return fPaperDimension.Width(); }
  int FullPageHeight() const { return fPaperDimension.Height(); }
  // Less the current margins.
  int PageWidth() const;
  int PageHeight() const;
  int PageTop() const;
  int PageFoot() const;
  int MaxOnPage() const;
  int MaxOnPageHeader() const;

  // ---- state
  TPageBins& PageBins() { return fPageBins; }
  const TPageBins& PageBins() const { return fPageBins; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool v) { NoteModelChanged(); fVisible = v; }
  bool FirstTextOut() const { return fFirstTextOut; }
  void SetFirstTextOut(bool v) { fFirstTextOut = v; }
  bool PageReadyPerformed() const { return fPageReadyPerformed; }
  void SetPageReadyPerformed(bool v) { fPageReadyPerformed = v; }
  // Components of a first document page drawn on every page of the document.
  std::vector<TPageComponent*>& RepeatableList() { return fRepeatableList; }

  // One JPEG picture above 1800 x 1800 and nothing else, no form, not a form page.
  bool IsScan() const;
  // No component is content (pictures, shapes, barcodes, non-blank text).
  bool IsEmptyPage() const;
  // Looks blank when drawn small (through the renderer's hook; without one
  // the same as IsEmptyPage).
  bool IsEmptyPageVisual();
  // SHA-1 of the page record, computed at the first request and kept.
  TSHA SHA();
  const TSHA* SHAPtr();

  // Slot for the renderer's and viewer's per-page data (preview images ...).
  std::shared_ptr<void> RenderCache;

 private:
  friend class TDruckJob;
  void SaveToStreamContentGuarded(TStream& s, bool integrate, int depth, int& formsLeft);
  void ReleaseName();
  // Appends components read by LoadFromStream (owned by this page already).
  void AppendRead(std::vector<std::unique_ptr<TPageComponent>>& read);
  void CountAdded(const TPageComponent& c) { fLinks += c.Typ() == kTypLinkBitmap; }

  std::vector<std::unique_ptr<TPageComponent>> fItems;
  // Shared picture reorganisation: 0 not walked yet, 1 walked, 2 to be walked again.
  uint8_t fReorgMark = 0;
  // Components of type kTypLinkBitmap (pages without any are not walked for links).
  int32_t fLinks = 0;
  std::vector<int> fFormularLayer;
  std::vector<TPageComponent*> fRepeatableList;
  TPagePaperDimension fPaperDimension{this};
  TPageBins fPageBins;
  std::string fDokumentWatermark;
  std::string fPageWatermark;
  std::unique_ptr<TSHA> fSHA;
  TDruckJob* fParentDruckJob;
  char* fDocumentName = nullptr;
  int32_t fDocumentNameLen = 0;
  int32_t fDocumentSeite = 0;
  int32_t fDocumentGesamtPages = -1;
  int32_t fSeite = 0;
  int32_t fGroup = 0;
  int32_t fFormular = -1;
  TRect fRandRect;
  int32_t fDocumentDebitor = -1;
  int32_t fDocumentDatum = -1;
  TPrinterOrientation fOrientation = TPrinterOrientation::poPortrait;
  bool fIsFormular = false;
  bool fFormularDoPrint = true;
  bool fVisible = true;
  bool fFirstTextOut = false;
  bool fPageReadyPerformed = false;
};

}  // namespace kesp
