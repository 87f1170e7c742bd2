/*
 * Implements a page of a print job: its components, paper size, document data and binary page
 * record. Document-wide values (debitor, date, watermark) live on a document's first page, which
 * every page finds as Seite minus DocumentSeite in the job's page list; forms and pages without a
 * job keep their own. Each change is noted in the model generation count, and the document name is
 * kept in the job's TMemBase. Saving writes a header whose first field is patched afterwards with
 * the header's end position, then the components and an end marker. Loading reads the header
 * fields according to the file version.
 */
#include "printjob/page.h"

#include <QCryptographicHash>
#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cstdio>

#include "printjob/jobnotes.h"
#include "common/worklimits.h"
#include "printjob/components_barcode.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/hooks.h"
#include "printjob/jobglobals.h"

namespace kesp {

namespace {

constexpr int kMaxComponentsPerPage = limits::kMaxComponentsPerPage;
constexpr int kMaxTrayName = 255;
// Forms that name forms: deeper nesting is not expanded when integrating.
constexpr int kMaxFormDepth = 32;

}  // namespace

// ------------------------------------------------------- paper dimension

void TCustomPaperDimension::SetPaperFormat(int v) {
  fPaperFormat = v;
  // Format 9 always fixes the size at 2100 x 2970.
  if (v == 9) {
    fPaperWidth = 2100;
    fPaperHeight = 2970;
  }
}

void TCustomPaperDimension::SetPaperWidth(int v) {
  if (v == fPaperWidth) return;
  // Any real change of width or height turns the format into 256, keeping the explicit size.
  fPaperFormat = 256;
  fPaperWidth = v;
}

void TCustomPaperDimension::SetPaperHeight(int v) {
  if (v == fPaperHeight) return;
  fPaperFormat = 256;
  fPaperHeight = v;
}

void TCustomPaperDimension::Assign(const TCustomPaperDimension& o) {
  fPaperFormat = o.fPaperFormat;
  fPaperWidth = o.fPaperWidth;
  fPaperHeight = o.fPaperHeight;
}

// Unlike the setters, takes the three values as stored, except that format 9 forces 2100 x 2970
// whatever width and height say.
void TCustomPaperDimension::SetStored(int format, int width, int height) {
  fPaperFormat = format;
  if (format == 9) {
    fPaperWidth = 2100;
    fPaperHeight = 2970;
  } else {
    fPaperWidth = width;
    fPaperHeight = height;
  }
}

bool TPagePaperDimension::Landscape() const { return fPage && fPage->Landscape(); }

// ------------------------------------------------------------------ TPage

TPage::TPage(TDruckJob* parentDruckJob, std::string_view documentName)
    : fParentDruckJob(parentDruckJob) {
  // Every new page may pause (PageThrottle). The page then takes the job's orientation and the
  // margins current at this moment.
  PageThrottle();
  if (parentDruckJob) fOrientation = parentDruckJob->Orientation();
  fRandRect = CurrentRandRect();
  if (!documentName.empty() && parentDruckJob) {
    // The name lives in the job's TMemBase, so a page without a job keeps no document name.
    fDocumentName = parentDruckJob->MemBase().NewString(documentName);
    fDocumentNameLen = static_cast<int32_t>(documentName.size());
  }
}

TPage::~TPage() {
  fSHA.reset();
  RenderCache.reset();
  // The view hears of the release before the components are cleared.
  if (fParentDruckJob) fParentDruckJob->ViewCall([&](TDruckJobView& v) { v.PageReleased(*this); });
  Clear();
  fRepeatableList.clear();
  ReleaseName();
}

void TPage::ReleaseName() {
  if (fDocumentName && fParentDruckJob)
    fParentDruckJob->MemBase().FreeString(fDocumentName, static_cast<size_t>(fDocumentNameLen));
  fDocumentName = nullptr;
  fDocumentNameLen = 0;
}

TPageComponent* TPage::Add(std::unique_ptr<TPageComponent> c) {
  NoteModelChanged();
  c->SetPage(this);
  // Room for as many components as the job's pages have (pages read from a
  // file get exactly their own number instead).
  if (fItems.capacity() == 0)
    fItems.reserve(static_cast<size_t>(fParentDruckJob ? fParentDruckJob->ItemsProPage() : 40));
  fItems.push_back(std::move(c));
  CountAdded(*fItems.back());
  NoteLinkChanged();
  return fItems.back().get();
}

// Moves all read components onto the page, empties read, and notes the link change once for the
// whole batch.
void TPage::AppendRead(std::vector<std::unique_ptr<TPageComponent>>& read) {
  if (read.empty()) return;
  fItems.reserve(fItems.size() + read.size());
  for (auto& c : read) {
    fItems.push_back(std::move(c));
    CountAdded(*fItems.back());
  }
  read.clear();
  NoteLinkChanged();
}

void TPage::NoteLinkChanged() {
  NoteModelChanged();
  // Only pages marked 1 report to the job; Delete and Clear instead bump the job's fReorgStamp for
  // any non-zero mark.
  if (fReorgMark == 1 && fParentDruckJob) fParentDruckJob->ReorgPageTouched(*this);
}

void TPage::Delete(int i) {
  if (i < 0 || i >= Count()) throw EListError(i);
  NoteModelChanged();
  if (fReorgMark != 0 && fParentDruckJob) ++fParentDruckJob->fReorgStamp;
  auto c = std::move(fItems[static_cast<size_t>(i)]);
  fItems.erase(fItems.begin() + i);
  fLinks -= c->Typ() == kTypLinkBitmap;
  c.reset();
}

void TPage::Clear() {
  NoteModelChanged();
  if (fReorgMark != 0 && fParentDruckJob && !fItems.empty()) ++fParentDruckJob->fReorgStamp;
  // Components are destroyed from last to first, and an exception from one destructor does not
  // stop the others.
  for (size_t i = fItems.size(); i-- > 0;) {
    try {
      fItems[i].reset();
    } catch (...) {
    }
  }
  fItems.clear();
  fLinks = 0;
  fFormularLayer.clear();
}

void TPage::TextReplace(std::string_view source, std::string_view dest) {
  NoteModelChanged();
  for (auto& c : fItems)
    if (c->Typ() == kTypTextOut || c->Typ() == kTypTextOutFormated)
      static_cast<TTextOutComponent*>(c.get())->TextReplace(source, dest);
}

void TPage::SetPageName(std::string_view name) {
  // Names are trimmed. An unchanged name causes no change note, and an empty one leaves the page
  // without a name.
  std::string_view v = TrimText(name);
  if (v == PageNameView()) return;
  NoteModelChanged();
  ReleaseName();
  if (!v.empty() && fParentDruckJob) {
    fDocumentName = fParentDruckJob->MemBase().NewString(v);
    fDocumentNameLen = static_cast<int32_t>(v.size());
  }
}

// ------------------------------------------------------- document data

TPage* TPage::DokumentPage() const {
  if (fIsFormular || !fParentDruckJob) return nullptr;
  // The document's first page sits DocumentSeite - 1 places before this one; e.g. Seite 7 with
  // DocumentSeite 3 gives index 4, the page with Seite 5. Out-of-range results give nullptr.
  int64_t idx = int64_t(fSeite) - fDocumentSeite;
  const auto& items = fParentDruckJob->PageItems();
  if (idx < 0 || idx >= static_cast<int64_t>(items.size())) return nullptr;
  return items[static_cast<size_t>(idx)].get();
}

int TPage::DocumentGesamtPages() const {
  const TPage* first = DokumentPage();
  return first ? first->fDocumentGesamtPages : fDocumentGesamtPages;
}

int TPage::DocumentDebitor() const {
  const TPage* first = DokumentPage();
  return first ? first->fDocumentDebitor : fDocumentDebitor;
}

void TPage::SetDocumentDebitor(int v) {
  NoteModelChanged();
  TPage* first = DokumentPage();
  (first ? first : this)->fDocumentDebitor = v;
}

std::string TPage::DocumentDebitorS() const {
  int d = DocumentDebitor();
  if (d < 0) return {};
  char buf[32];
  // At least five digits with leading zeros, e.g. 42 gives "00042"; a negative debitor gives an
  // empty string.
  std::snprintf(buf, sizeof buf, "%.5d", d);
  return buf;
}

int TPage::DocumentDatumI() const {
  const TPage* first = DokumentPage();
  return first ? first->fDocumentDatum : fDocumentDatum;
}

double TPage::DocumentDatum() const {
  int d = DocumentDatumI();
  return d <= 0 ? 0.0 : static_cast<double>(d);
}

void TPage::SetDocumentDatum(double v) {
  NoteModelChanged();
  TPage* first = DokumentPage();
  (first ? first : this)->fDocumentDatum = static_cast<int32_t>(v);
}

std::string TPage::DocumentDatumS() const {
  int d = DocumentDatumI();
  if (d <= 0) return {};
  // the short date format of the locale in use (the system's unless the
  // program chose one); the stored date has no time part
  return QLocale().toString(QDate(1899, 12, 30).addDays(d), QLocale::ShortFormat).toStdString();
}

std::string TPage::DokumentWatermark() const {
  const TPage* first = DokumentPage();
  return first ? first->fDokumentWatermark : fDokumentWatermark;
}

void TPage::SetDokumentWatermark(std::string v) {
  NoteModelChanged();
  TPage* first = DokumentPage();
  (first ? first : this)->fDokumentWatermark = std::move(v);
}

std::string TPage::DokumentPageWatermark() const {
  std::string w = DokumentWatermark();
  // The document watermark wins; the page's own is used only when the document has none.
  return w.empty() ? fPageWatermark : w;
}

// ----------------------------------------------------------------- forms

TPage* TPage::Formular() const { return fParentDruckJob ? fParentDruckJob->Formular(fFormular) : nullptr; }

void TPage::SetFormularDoPrint(bool v) {
  // On a page that is not a form, the call only adds an error note and changes nothing.
  if (!fIsFormular) {
    AddJobNote(TJobNoteKind::Error, "FormularDoPrint nur bei Formularen möglich!");
    return;
  }
  NoteModelChanged();
  fFormularDoPrint = v;
}

void TPage::AddFormularLayer(int id) {
  NoteModelChanged();
  // Re-adding a layer moves it to the end. With 255 other layers already present, the call throws
  // before adding.
  fFormularLayer.erase(std::remove(fFormularLayer.begin(), fFormularLayer.end(), id),
                       fFormularLayer.end());
  if (fFormularLayer.size() > 254) throw EKespError("Nur 255 Layerformulare pro Seite möglich!");
  fFormularLayer.push_back(id);
}

std::vector<TPage*> TPage::DependPagesFromThisFormular() const {
  std::vector<TPage*> r;
  if (!fIsFormular || !fParentDruckJob) return r;
  const auto& forms = fParentDruckJob->FormularList();
  int nr = -1;
  // The form's number is its index in the job's form list.
  for (size_t i = 0; i < forms.size(); ++i)
    if (forms[i].get() == this) nr = static_cast<int>(i);
  if (nr < 0) return r;
  auto names = [nr](const TPage& p) {
    return p.fFormular == nr ||
           std::find(p.fFormularLayer.begin(), p.fFormularLayer.end(), nr) != p.fFormularLayer.end();
  };
  // Forms are listed before pages. A page or form naming this one both as its form and as a layer
  // appears once.
  for (const auto& f : forms)
    if (names(*f)) r.push_back(f.get());
  for (const auto& p : fParentDruckJob->PageItems())
    if (names(*p)) r.push_back(p.get());
  return r;
}

// ----------------------------------------------------------------- geometry

void TPage::SetOrientation(TPrinterOrientation o) {
  if (o == fOrientation) return;
  NoteModelChanged();
  fOrientation = o;
  if (!fParentDruckJob) return;
  // A document page passes its orientation on to the job; a form does not.
  if (!fIsFormular) fParentDruckJob->SetOrientation(o);
  if (fParentDruckJob->HasPageList()) {
    int idx = fParentDruckJob->IndexOf(this);
    if (idx >= 0)
      fParentDruckJob->ViewCall(
          [&](TDruckJobView& v) { v.PageOrientationChanged(idx, Landscape()); });
  }
}

int TPage::PageWidth() const {
  TRect r = CurrentRandRect();
  // Margins come from the process-wide current margins, not from this page's fRandRect, and the
  // 64-bit difference is clamped to int32; e.g. width 2100 with margins 250 and 250 gives 1600.
  return ClampToInt32(int64_t(FullPageWidth()) - r.left - r.right);
}

int TPage::PageHeight() const {
  TRect r = CurrentRandRect();
  return ClampToInt32(int64_t(FullPageHeight()) - r.top - r.bottom);
}

int TPage::PageTop() const { return CurrentRandRect().top; }
int TPage::PageFoot() const { return ClampToInt32(int64_t(FullPageHeight()) - CurrentRandRect().bottom); }

int TPage::MaxOnPage() const { return ClampToInt32(int64_t(FullPageHeight()) - 220 - (Landscape() ? 0 : 125)); }
int TPage::MaxOnPageHeader() const {
  return ClampToInt32(int64_t(FullPageHeight()) - 600 - (Landscape() ? 0 : 70));
}

// ------------------------------------------------------------- content tests

bool TPage::IsScan() const {
  // A scan is a page that is not a form and uses none, holding a single JPEG whose width and
  // height are each non-positive or above 1800.
  if (fIsFormular || fFormular >= 0 || fItems.size() != 1) return false;
  if (fItems[0]->Typ() != kTypJpeg) return false;
  const auto* j = static_cast<const TDrawJpeg*>(fItems[0].get());
  auto large = [](int v) { return v <= 0 || v > 1800; };
  return large(j->Width()) && large(j->Height());
}

bool TPage::IsEmptyPage() const {
  for (const auto& c : fItems) {
    switch (c->Typ()) {
      case kTypBitmap: case kTypJpeg: case kTypMetafile: case kTypGraphic:
      case kTypRectangle: case kTypLineRect: case kTypBarCode:
      case kTypLinkBitmap: case kTypExternalBitmap:
        return false;
      // Shape rectangles count only when visible and texts only when not blank; types not listed
      // here never make a page non-empty.
      case kTypSharpeRect:
        if (static_cast<const TSharpeRect*>(c.get())->Visible()) return false;
        break;
      case kTypTextOut: case kTypTextOutFormated:
        if (!IsBlankText(static_cast<const TTextOutComponent*>(c.get())->Text())) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool TPage::IsEmptyPageVisual() {
  // Falls back to the component test when the renderer installed no hook.
  if (auto hook = EmptyPageVisualHook()) return hook(*this);
  return IsEmptyPage();
}

TSHA TPage::SHA() { return *SHAPtr(); }

const TSHA* TPage::SHAPtr() {
  // The hash is computed once, over the page's record saved without integrating forms, and is kept
  // in fSHA until the destructor drops it.
  if (!fSHA) {
    TMemoryStream ms;
    SaveToStream(ms, false);
    QByteArray h = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(ms.Memory()), ms.Size()),
        QCryptographicHash::Sha1);
    auto sha = std::make_unique<TSHA>();
    std::copy(h.begin(), h.begin() + 20, sha->begin());
    fSHA = std::move(sha);
  }
  return fSHA.get();
}

int64_t TPage::StreamSize() const {
  int64_t n = 17;
  for (const auto& c : fItems) n += c->GetStreamSize();
  return n;
}

// -------------------------------------------------------------- page record

void TPage::SaveToStream(TStream& s, bool integrate) {
  PageThrottle();
  // A placeholder, overwritten below with the stream position where the header ends;
  // LoadFromStream uses it to tell whether optional header fields are present.
  int64_t at = s.Position();
  s.WriteI32(0);
  // Integrating writes form -1, since the forms' contents are written into this page's component
  // list.
  s.WriteI32(integrate ? -1 : fFormular);
  if (fIsFormular) s.WriteU8(fFormularDoPrint ? 1 : 0);
  std::string_view tray = fPageBins.SEQUENZNAME;
  if (tray.size() > kMaxTrayName) tray = tray.substr(0, kMaxTrayName);
  s.WriteString(tray);
  s.WriteU8(Landscape() ? 0 : 1);
  s.WriteString(fDokumentWatermark);
  int32_t margins[4] = {fRandRect.left, fRandRect.top, fRandRect.right, fRandRect.bottom};
  s.WriteBuffer(margins, sizeof margins);
  // Debitor and date appear only in a document's first page record, and the reader must be told
  // this through firstDocumentPageHeader.
  if (!fIsFormular && fDocumentSeite == 1) {
    s.WriteI32(fDocumentDebitor);
    s.WriteI32(fDocumentDatum);
  }
  if (integrate) {
    s.WriteU8(0);
  } else {
    // The layer count is written as one byte, followed by the layer ids from the last to the
    // first.
    uint8_t k = static_cast<uint8_t>(fFormularLayer.size() & 0xFF);
    s.WriteU8(k);
    for (size_t i = fFormularLayer.size(); i-- > fFormularLayer.size() - k;)
      s.WriteI32(fFormularLayer[i]);
  }
  s.WriteString(fPageWatermark);
  s.WriteI32(fPaperDimension.PaperFormat());
  // Width and height follow only for formats other than 9, whose size is fixed.
  if (fPaperDimension.PaperFormat() != 9) {
    s.WriteI32(fPaperDimension.PaperWidth());
    s.WriteI32(fPaperDimension.PaperHeight());
  }
  int64_t end = s.Position();
  s.SetPosition(at);
  s.WriteI32(static_cast<int32_t>(end));
  s.SetPosition(end);
  SaveToStreamContent(s, integrate);
  s.WriteU8(kTypEndOfPage);
}

void TPage::SaveToStreamContent(TStream& s, bool integrate) {
  int formsLeft = limits::kMaxFormDrawsPerPage;
  SaveToStreamContentGuarded(s, integrate, 0, formsLeft);
}

void TPage::SaveToStreamContentGuarded(TStream& s, bool integrate, int depth, int& formsLeft) {
  // Integration writes the page's form and then each layer form ahead of the page's own
  // components, recursing into forms of forms up to depth 32. formsLeft is shared across the whole
  // recursion, and running out throws.
  if (integrate && depth < kMaxFormDepth) {
    // Forms whose layers name each other would double the output with every form.
    auto integrateForm = [&](TPage* form) {
      if (!form) return;
      if (--formsLeft < 0) throw EKespError(limits::kTextFormIntegrate);
      form->SaveToStreamContentGuarded(s, true, depth + 1, formsLeft);
    };
    integrateForm(Formular());
    for (int id : fFormularLayer) integrateForm(fParentDruckJob ? fParentDruckJob->Formular(id) : nullptr);
  }
  for (auto& c : fItems) c->SaveToStream(s);
}

void TPage::LoadFromStream(TStream& s, bool firstDocumentPageHeader) {
  NoteModelChanged();
  const int ver = LoadFileVersion();
  const int64_t start = s.Position();
  const int32_t headerEnd = s.ReadI32();
  const int32_t form = s.ReadI32();
  // Before version 4, a form page keeps its own form number instead of the stored one.
  if (ver > 3 || !fIsFormular) fFormular = form;
  // Version 5 onward stores the form's print flag; older forms are printed.
  if (fIsFormular) fFormularDoPrint = ver >= 5 ? s.ReadU8() != 0 : true;
  if (ver >= 10) {
    // The tray name length is clamped to 0..255 and checked against the bytes left before reading.
    int32_t n = std::clamp<int32_t>(s.ReadI32(), 0, kMaxTrayName);
    s.RequireRemaining(n);
    fPageBins.SEQUENZNAME.assign(static_cast<size_t>(n), '\0');
    s.ReadBuffer(fPageBins.SEQUENZNAME.data(), n);
  } else {
    fPageBins.SEQUENZNAME.clear();
  }
  // The orientation byte is read only while the header has bytes left; 1 means portrait, as
  // written.
  if (s.Position() < headerEnd)
    SetOrientation(s.ReadU8() == 1 ? TPrinterOrientation::poPortrait
                                   : TPrinterOrientation::poLandscape);
  if (ver >= 6) fDokumentWatermark = s.ReadString();
  else fDokumentWatermark.clear();
  if (ver >= 8) {
    int32_t m[4];
    s.ReadBuffer(m, sizeof m);
    fRandRect = {m[0], m[1], m[2], m[3]};
    // Reading margins also makes them the process-wide current margins, which later pages and the
    // size getters use.
    SetCurrentRandRect(fRandRect);
  }
  if (ver >= 9 && !fIsFormular && firstDocumentPageHeader) {
    fDocumentDebitor = s.ReadI32();
    fDocumentDatum = s.ReadI32();
  }
  if (ver >= 12) {
    int k = s.ReadU8();
    // Layers go through AddFormularLayer, so duplicates collapse and more than 255 throws.
    for (int i = 0; i < k; ++i) AddFormularLayer(s.ReadI32());
  }
  fPageWatermark.clear();
  if (ver >= 18) fPageWatermark = s.ReadString();
  if (ver >= 19) {
    int32_t format = s.ReadI32();
    int32_t w = 2100, h = 2970;
    if (format != 9) {
      w = s.ReadI32();
      h = s.ReadI32();
    }
    fPaperDimension.SetStored(format, w, h);
  } else {
    fPaperDimension.SetStored(9, 2100, 2970);
  }
  s.SeekRecordEnd(headerEnd, start + 4);

  // The components are collected apart and join the page together: the
  // page's list is allocated once with its exact size, and the change is
  // noted once (above) instead of for every component.
  static thread_local std::vector<std::unique_ptr<TPageComponent>> tSpare;
  std::vector<std::unique_ptr<TPageComponent>> read;
  read.swap(tSpare);  // a nested reader finds none and makes its own
  int records = 0;
  try {
    for (;;) {
      // Past the per-page component limit, reading stops with an error note, and the remaining
      // component records are not read.
      if (records >= kMaxComponentsPerPage) {
        AddJobNote(TJobNoteKind::Error, limits::kTextComponentsPerPage);
        break;
      }
      uint8_t typ = s.ReadU8();
      if (typ == kTypEndOfPage) break;
      ++records;
      TLoadWork::TakeComponent();
      std::unique_ptr<TPageComponent> c = CreateComponentForRecord(typ, *this);
      // Record types without a component class are read and discarded by a compatibility reader,
      // and they still count toward the limit.
      if (!c) {
        TCompatibleReaderObject skip(typ);
        skip.LoadFromStream(s);
        continue;
      }
      c->SetPage(this);
      c->LoadFromStream(s);
      read.push_back(std::move(c));
      read.back()->IsLoaded();
    }
  } catch (...) {
    // what was read stays on the page, as if added one by one
    try {
      AppendRead(read);
    } catch (...) {
    }
    throw;
  }
  AppendRead(read);
  // The vector with the larger buffer goes back as the thread's spare, keeping its capacity for
  // the next page.
  if (read.capacity() > tSpare.capacity()) read.swap(tSpare);
  if (fParentDruckJob) fParentDruckJob->UpdatePageCapacity(*this);
}

}  // namespace kesp
