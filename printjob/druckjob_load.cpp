// Reading print files: container, stored bodies, plain bodies.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <set>

#include "common/busy.h"
#include "printjob/jobnotes.h"
#include "common/worklimits.h"
#include "printjob/components_picture.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "printjob/zstream.h"

namespace kesp {

namespace {

// Begins an update when built and ends it when destroyed, so each return path and each exception
// out of a load closes the BeginUpdate it opened.
struct UpdateScope {
  TDruckJob& job;
  explicit UpdateScope(TDruckJob& j) : job(j) { job.BeginUpdate(); }
  ~UpdateScope() { job.EndUpdate(); }
};

constexpr char kTrailerTag[] = "DRUCKMODUL";

// Formats one or two ints into a 1024-byte buffer; snprintf truncates longer output, so the result
// holds at most 1023 characters.
std::string Format(const char* fmt, int a, int b = 0) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

// A container starts with byte 5 followed by the five signature letters. At least 6 bytes are
// needed, so a read of 1 to 5 bytes never counts as a container; callers check on their own that
// all 26 header bytes arrived.
bool IsContainerHeader(const uint8_t* p, int64_t n) {
  return n >= 6 && p[0] == 5 && std::memcmp(p + 1, "QRMDJ", 5) == 0;
}

// Version from the trailer (the last 15 bytes); 1 without one.
static int BodyVersion(TStream& s) {
  // The trailer is 15 bytes: byte 10, the ten-letter tag, then a 32-bit version copied in host
  // byte order. A stream under 15 bytes, or one whose tail has another tag, counts as version 1.
  // The stream is left positioned at its end.
  int64_t size = s.Size();
  if (size < 15) return 1;
  uint8_t t[15];
  s.SetPosition(size - 15);
  s.ReadBuffer(t, 15);
  if (t[0] != 10 || std::memcmp(t + 1, kTrailerTag, 10) != 0) return 1;
  int32_t v;
  std::memcpy(&v, t + 11, 4);
  return v;
}

// Only counts and pointers are kept; RollBackTo cuts each list back to these counts, and the
// sequences flag decides whether it drops the sequences.
TDruckJob::TLoadMark TDruckJob::MarkForLoad() const {
  return {fItems.size(), fFormularList.size(), fConstGraphicList.size(), fPrinterDeviceSequenzes != nullptr,
          fPageList, fActualDrawPage};
}

// Runs from TOnError's destructor while an exception unwinds, so it must not throw; each step that
// might is wrapped so that a failure in one does not stop the rest.
void TDruckJob::RollBackTo(const TLoadMark& mark) noexcept {
  NoteModelChanged();
  // Pages first (they name the forms and pictures), from the end.
  while (fItems.size() > mark.pages) {
    try {
      // If DeletePage throws, pop_back still drops the page, so the loop always shrinks the list
      // and ends.
      DeletePage(static_cast<int>(fItems.size()) - 1);
    } catch (...) {
      fItems.pop_back();
    }
  }
  while (fFormularList.size() > mark.forms) {
    try {
      fFormularList.pop_back();
    } catch (...) {
    }
  }
  // Only pictures appended by the load are cut; shrinking the list voids what ReorgConstBitmaps
  // remembered, so its next call walks the whole job.
  if (fConstGraphicList.size() > mark.pictures) {
    fConstGraphicList.resize(mark.pictures);
    ForgetConstBitmapReorg();
  }
  // (metafiles of the failed load are not kept alive by the index)
  fMetafileIndex.Clear();
  // Sequences are dropped only when this load created them.
  if (!mark.sequences) fPrinterDeviceSequenzes.reset();
  // both existed before the load, which only adds pages and forms
  fPageList = mark.current;
  fActualDrawPage = mark.drawn;
  try {
    // Keeps the current page number within the pages that remain.
    if (!fItems.empty() && Seite() > Count()) SetSeite(Count());
  } catch (...) {
  }
}

namespace {

// Runs fn when the scope is left by an exception (a load that failed).
template <typename F>
class TOnError {
 public:
  // Stores how many exceptions are in flight when built; the destructor runs fFn only when that
  // count rose, i.e. the scope is left by a new exception. Built with 0 in flight and left by a
  // throw, the count is 1 > 0 and fFn runs; a normal exit leaves it at 0.
  explicit TOnError(F fn) : fFn(std::move(fn)), fExceptions(std::uncaught_exceptions()) {}
  ~TOnError() {
    if (std::uncaught_exceptions() > fExceptions) fFn();
  }
  TOnError(const TOnError&) = delete;
  TOnError& operator=(const TOnError&) = delete;

 private:
  F fFn;
  int fExceptions;
};

}  // namespace

// Clear comes before the null check, so a null stream without append still empties the job. The
// mark is taken after Clear, so a failed plain load rolls back to the empty job. rollBack is
// declared after update, so it runs before EndUpdate.
void TDruckJob::LoadFromStream(std::unique_ptr<TStream> s, bool append) {
  {
    UpdateScope update(*this);
    if (!append) Clear();
    if (!s) return;
    const TLoadMark mark = MarkForLoad();
    TOnError rollBack([this, mark] { RollBackTo(mark); });
    TLoadWork work(fLoadedComponents);
    uint8_t head[kContainerHeaderSize];
    s->SetPosition(0);
    // A short read is allowed: fewer than 26 bytes with the signature is an error, fewer without
    // it goes to the bare-body path.
    int64_t got = s->Read(head, kContainerHeaderSize);
    int32_t count = 0;
    if (IsContainerHeader(head, got)) {
      if (got < kContainerHeaderSize) TStream::ThrowReadError();
      // The body count is the 32-bit value at offset 10; bytes 6 to 9 hold the header version,
      // which loading does not use.
      std::memcpy(&count, head + 10, 4);
    }
    if (count == 0) {
      // No signature, or a container that names no body: the stream itself
      // is read as one body (a header without bodies fails there as the
      // damaged file it is, instead of passing as an empty job).
      LoadFromStreamInternal(s, 0, 1);
    } else {
      s->SetPosition(kContainerHeaderSize);
      const double size = static_cast<double>(s->Size());
      // Each body is a 32-bit length followed by its bytes. Its progress range is its share of the
      // file: in a 1000-byte file a body spanning bytes 26 to 526 reports from 0.026 to 0.526.
      for (int32_t i = 0; i < count; ++i) {
        double before = static_cast<double>(s->Position());
        int32_t len = s->ReadI32();
        s->RequireRemaining(len);
        std::unique_ptr<TStream> bodyStream;
        // A stream with its bytes in memory is viewed in place, without a copy; the view relies on
        // s staying alive, which it does until s.reset below.
        if (const uint8_t* mem = s->Memory()) {
          // The body is read where it is; inflating makes a stream of its own.
          bodyStream = std::make_unique<TMemoryViewStream>(mem + s->Position(), len);
          s->SetPosition(s->Position() + len);
        } else {
          auto body = std::make_unique<TMemoryStream>();
          body->Reserve(len);
          if (len > 0) body->CopyFrom(*s, len);
          bodyStream = std::move(body);
        }
        double after = static_cast<double>(s->Position());
        LoadFromStreamInternal(bodyStream, before / size, after / size);
      }
    }
    fLoadedComponents = work.Components();
    Progress(0);
    s.reset();
  }
  // Outside the block, so the first page is selected after EndUpdate; it is not reached when the
  // load threw.
  SetSeite(1);
}

void TDruckJob::LoadFromStreamInternal(std::unique_ptr<TStream>& s, double minGauge,
                                       double maxGauge) {
  if (!s) return;
  // A null result means no inflating took place and the stored bytes are read as they are;
  // otherwise the caller's pointer takes over the inflated stream.
  if (std::unique_ptr<TStream> inflated = DecompressStreamInPlace(*s)) s = std::move(inflated);
  ReadBody(*s, minGauge, maxGauge);
}

void TDruckJob::LoadInflatedBody(std::unique_ptr<TStream> s, bool append,
                                 const std::vector<TPictureKey>* pictureKeys) {
  {
    UpdateScope update(*this);
    if (!append) Clear();
    if (!s) return;
    const TLoadMark mark = MarkForLoad();
    TOnError rollBack([this, mark] { RollBackTo(mark); });
    TLoadWork work(fLoadedComponents);
    ReadBody(*s, 0, 1, pictureKeys);
    fLoadedComponents = work.Components();
    Progress(0);
    s.reset();
  }
  SetSeite(1);
}

// Neither clears the job nor selects a page. An inflated copy is freed on return, while s stays
// the caller's.
void TDruckJob::AddDocumentsFromStream(TStream& s) {
  const TLoadMark mark = MarkForLoad();
  TOnError rollBack([this, mark] { RollBackTo(mark); });
  TLoadWork work(fLoadedComponents);
  std::unique_ptr<TStream> inflated = DecompressStreamInPlace(s);
  ReadBody(inflated ? *inflated : s, 0, 1);
  fLoadedComponents = work.Components();
}

void TDruckJob::ReadBody(TStream& s, double minGauge, double maxGauge,
                         const std::vector<TPictureKey>* pictureKeys) {
  NoteModelChanged();
  // The sheet stamp is counted on every exit, including an error part-way through the body.
  const TSheetChangeScope sheets{fSheetStamp};
  UpdateScope update(*this);
  TBusyCursor busy;

  const int version = BodyVersion(s);
  SetLoadFileVersion(version);
  // A newer file version only adds a warning; reading goes on.
  if (version > MaxFileVersion && !fSilentMode)
    AddJobNote(TJobNoteKind::Warning, Format(
        "Versionswarnung:\r\rDie geladene Datei (Dateiversion %d) ist mit einer Folgeversion des "
        "\rDruckmodules erstellt worden. \rDieses Druckmodul unterstützt nur bis zur "
        "Dateiversion %d.\r\rEventuell können nicht alle Elemente korrekt angezeigt werden.\r\r"
        "Führen Sie ein Update durch oder wenden Sie sich an den Hersteller.",
        version, MaxFileVersion));

  // The size is at least 1 to avoid dividing by zero on an empty stream; progress maps the
  // position linearly into minGauge..maxGauge.
  const double size = std::max<double>(1.0, static_cast<double>(s.Size()));
  auto progress = [&] {
    Progress(minGauge + static_cast<double>(s.Position()) / size * (maxGauge - minGauge));
  };

  s.SetPosition(0);
  // The offset is skipped: the forms follow directly after the picture records, which are read in
  // order.
  s.ReadI32();  // form section offset

  // Shared pictures, remembering old index -> new index.
  std::vector<int> pictureMap;
  const int32_t pictures = s.ReadI32();
  for (int32_t i = 0; i < pictures; ++i) {
    int64_t start = s.Position();
    // Each record starts with the absolute position of its end; SeekRecordEnd moves there (start +
    // 4 is where the record's data began), so a reader that consumes fewer or more bytes stays in
    // step. Keys apply only to the first pictureKeys->size() records.
    int32_t end = s.ReadI32();
    const bool keyed = pictureKeys && static_cast<size_t>(i) < pictureKeys->size();
    std::unique_ptr<TGraphic> g =
        fPictureIndex.ReadPictureRecord(s, keyed ? (*pictureKeys)[static_cast<size_t>(i)] : TPictureKey());
    s.SeekRecordEnd(end, start + 4);
    fConstGraphicList.push_back(std::move(g));
    // Maps the body's picture index to the job's: with 3 pictures already in the job, the body's
    // picture 0 becomes 3.
    pictureMap.push_back(static_cast<int>(fConstGraphicList.size()) - 1);
    progress();
  }

  // Forms.
  const size_t firstForm = fFormularList.size();
  const size_t firstPage = fItems.size();
  std::vector<int> formMap;
  const int32_t forms = s.ReadI32();
  for (int32_t i = 0; i < forms; ++i) {
    progress();
    // Each form is appended and formMap maps the body's form number to the job's.
    int nr = NewFormular(-1);
    fFormularList[static_cast<size_t>(nr)]->LoadFromStream(s);
    formMap.push_back(nr);
  }

  // Printer control sequences.
  if (version >= 10 && s.Remaining() >= 4) {
    char tag[4];
    int64_t at = s.Position();
    s.ReadBuffer(tag, 4);
    s.SetPosition(at);
    if (std::memcmp(tag, "$DSS", 4) == 0) {
      TPrinterDeviceSequenzes& seq = EnsurePrinterDeviceSequenzes();
      seq.LoadFromStream(s);
      if (seq.EscObjects().empty()) fPrinterDeviceSequenzes.reset();
    }
  }

  // Pages.
  using Clock = std::chrono::steady_clock;
  auto lastPump = Clock::now();
  int count = 0;
  std::string name;
  // Pages continue until a page number of -1. A name length of 5 reads 6 bytes (name plus
  // terminator); -1 reads nothing and gives an empty name; the name is cut at its first zero byte.
  for (int32_t nr = s.ReadI32(); nr != -1; nr = s.ReadI32()) {
    if (++count % 20 == 0) progress();
    TLoadWork::PollCancel(16);  // a stop request ends a long body between its pages
    int32_t documentSeite = s.ReadI32();
    int32_t nameLen = s.ReadI32();
    if (nameLen < -1) TStream::ThrowReadError();
    s.RequireRemaining(int64_t(nameLen) + 1);
    name.resize(static_cast<size_t>(nameLen + 1));
    s.ReadBuffer(name.data(), nameLen + 1);
    std::string_view nameView(name.data(), static_cast<size_t>(nameLen < 0 ? 0 : nameLen));
    if (size_t z = nameView.find('\0'); z != std::string_view::npos) nameView = nameView.substr(0, z);
    TPage* page = NewPage(documentSeite, -1, nameView, false);
    // A document page number of 1 starts a new document, as in NewPage.
    page->LoadFromStream(s, documentSeite == 1);
    // Messages are pumped at most once a second, and only while a page list is attached.
    if (HasPageList()) {
      auto now = Clock::now();
      if (now - lastPump >= std::chrono::milliseconds(1000)) {
        lastPump = now;
        ViewCall([](TDruckJobView& v) { v.ProcessMessages(); });
      }
    }
  }

  fFontList.CheckMessage();

  // Renumber the references of the forms and pages of this body.
  std::vector<std::string> missing;
  std::set<std::string> seen;
  // A form number outside this body's forms becomes -1, with one message per distinct number;
  // layer numbers out of range stay as they are. A picture link outside this body's pictures
  // throws, and the callers' TOnError rolls the load back.
  auto renumber = [&](TPage& p) {
    int f = p.FormularNr();
    if (f >= 0) {
      if (f < static_cast<int>(formMap.size())) {
        p.SetFormularNr(formMap[static_cast<size_t>(f)]);
      } else {
        p.SetFormularNr(-1);
        std::string text = Format("Internes Formular Nr.: %d konnte nicht gefunden werden!", f);
        if (seen.insert(text).second) missing.push_back(std::move(text));
      }
    }
    if (!p.FormularLayer().empty()) {
      std::vector<int> layers = p.FormularLayer();
      for (int& id : layers)
        if (id >= 0 && id < static_cast<int>(formMap.size())) id = formMap[static_cast<size_t>(id)];
      p.SetFormularLayer(std::move(layers));
    }
    for (const auto& c : p.fLinks > 0 ? p.Components() : kNoComponents) {
      if (c->Typ() != kTypLinkBitmap) continue;
      auto* link = static_cast<TLinkDrawBitmap*>(c.get());
      int ptr = link->BitmapPtr();
      if (ptr < 0 || ptr >= static_cast<int>(pictureMap.size())) throw EListError(ptr);
      link->SetBitmapPtr(pictureMap[static_cast<size_t>(ptr)]);
    }
  };
  // Only the forms and pages this body added are renumbered, starting from firstForm and
  // firstPage.
  for (size_t i = firstForm; i < fFormularList.size(); ++i) renumber(*fFormularList[i]);
  for (size_t i = firstPage; i < fItems.size(); ++i) renumber(*fItems[i]);

  if (!missing.empty()) {
    std::string text;
    for (const auto& m : missing) {
      if (!text.empty()) text += "\r";
      text += m;
    }
    AddJobNote(TJobNoteKind::Error, text);
  }
}

// Reads the whole file into memory first. The file name and OnLoadFromFile are set only after
// success; only exceptions derived from std::exception are caught here.
bool TDruckJob::LoadFromFile(const std::string& fileName) {
  try {
    auto ms = std::make_unique<TSmallMemoryStream>();
    ms->LoadFromFile(fileName);
    LoadFromStream(std::move(ms), false);
    fFilename = fileName;
    if (OnLoadFromFile) OnLoadFromFile(*this);
    return true;
  } catch (const std::bad_alloc&) {
    AddJobNote(TJobNoteKind::Error, "Zu wenig Arbeitsspeicher");
  } catch (const std::exception& e) {
    AddJobNote(TJobNoteKind::Error, e.what());
  }
  return false;
}

// ---------------------------------------------------------- file analysis

TPrintFileInfo AnalyzePrintFile(TStream& s) {
  TPrintFileInfo info;
  uint8_t head[kContainerHeaderSize];
  s.SetPosition(0);
  int64_t got = s.Read(head, kContainerHeaderSize);
  // The stored body counts as compressed judging by its first two bytes. When inflating throws
  // EKespError, plainSize stays -1 and the version stays 0.
  auto examine = [](TStream& stored, TPrintFileBodyInfo& b) {
    b.storedSize = stored.Size();
    uint8_t zh[2] = {0, 0};
    stored.SetPosition(0);
    stored.Read(zh, 2);
    b.compressed = LooksLikeZlib(zh, b.storedSize);
    try {
      std::unique_ptr<TStream> inflated = DecompressStreamInPlace(stored);
      TStream& plain = inflated ? *inflated : stored;
      b.plainSize = plain.Size();
      b.version = BodyVersion(plain);
    } catch (const EKespError&) {
      b.plainSize = -1;
    }
  };
  // A missing or incomplete header makes the whole stream one bare body, with offset 0.
  if (!IsContainerHeader(head, got) || got < kContainerHeaderSize) {
    TPrintFileBodyInfo b;
    TMemoryStream copy;
    copy.CopyFrom(s, 0);
    examine(copy, b);
    info.bodies.push_back(b);
    info.bodyCount = 1;
    return info;
  }
  info.container = true;
  std::memcpy(&info.headerVersion, head + 6, 4);
  std::memcpy(&info.bodyCount, head + 10, 4);
  s.SetPosition(kContainerHeaderSize);
  for (int32_t i = 0; i < info.bodyCount; ++i) {
    TPrintFileBodyInfo b;
    // The offset points past the 4-byte length field, at the body's first byte.
    b.offset = s.Position() + 4;
    int32_t len = s.ReadI32();
    s.RequireRemaining(len);
    TMemoryStream body;
    if (len > 0) body.CopyFrom(s, len);
    examine(body, b);
    info.bodies.push_back(b);
  }
  return info;
}

}  // namespace kesp
