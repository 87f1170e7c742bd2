/*
 * Tests the print job file format end to end: reading hand-built bodies of each file version,
 * saving and appending bodies into a container, and the failure paths of loading and appending.
 * BodyWriter, Container, Load, SaveJob and BuildDocuments from the test support build the bytes
 * and jobs. FailingStream stands in for a full medium and NotingStream records its own
 * destruction. GateBody yields one body whose fields sit behind the version gates. Most tests hold
 * a GlobalsGuard, since a load sets the global load file version that later checks read through
 * LoadFileVersion().
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "common/tempfile.h"
#include "common/userio.h"
#include "printjob/jobnotes.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// A stream over memory like a full disk: writes that would let it grow
// beyond a limit fail after writing what fits; optionally writes at the
// start (the container header) fail as well.
class FailingStream : public TStream {
 public:
  // bytes seed the inner memory stream, limit is the absolute position writes may not pass, and
  // failHeader makes writes that start inside the container header throw.
  FailingStream(std::string bytes, int64_t limit, bool failHeader)
      : inner(bytes), limit(limit), failHeader(failHeader) {}
  int64_t Read(void* b, int64_t n) override { return inner.Read(b, n); }
  // A write that starts before kContainerHeaderSize throws before writing anything when failHeader
  // is set. A write that would cross the limit stores only the part that fits and then throws. For
  // example, at position 95 with limit 100 and n = 10, 5 bytes land and EWriteError follows.
  int64_t Write(const void* b, int64_t n) override {
    int64_t pos = inner.Position();
    if (failHeader && pos < kContainerHeaderSize) throw EWriteError("Stream-Schreibfehler: E/A-Fehler");
    if (pos + n > limit) {
      if (limit > pos) inner.Write(b, limit - pos);
      throw EWriteError("Stream-Schreibfehler: Datenträger voll");
    }
    return inner.Write(b, n);
  }
  int64_t Seek(int64_t o, TSeekOrigin w) override { return inner.Seek(o, w); }
  int64_t Size() override { return inner.Size(); }
  void SetSize(int64_t n) override { inner.SetSize(n); }
  // Public so tests can compare inner.View() with the bytes they started with after a failed
  // append.
  TMemoryStream inner;
  int64_t limit;
  bool failHeader;
};

// A stream that notes its release.
class NotingStream : public TMemoryStream {
 public:
  NotingStream(std::string bytes, bool* released) : TMemoryStream(bytes), released(released) {}
  // Lets a test observe that a stream handed over by unique_ptr was destroyed, whether or not the
  // load succeeded.
  ~NotingStream() override { *released = true; }
  bool* released;
};

// The generator is seeded, so a given seed always yields the same bytes, and each byte is the low
// 8 bits of one draw. Random data barely compresses, so bodies built from it stay large after
// compression.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

std::string ReadFile(const std::string& name) {
  TMemoryStream ms;
  ms.LoadFromFile(name);
  return std::string(ms.View());
}

void WriteFile(const std::string& name, const std::string& bytes) {
  TMemoryStream ms(bytes);
  ms.SaveToFile(name);
}

// Reads 4 bytes at the offset in host byte order. The caller must ensure at + 4 is within s.
int32_t I32At(const std::string& s, size_t at) {
  int32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// A body with the fields of every version gate, written as version v.
std::string GateBody(int v) {
  // form1 is written with formNr 0 and formDoPrint false so the test can tell whether versions 4
  // and 5 keep those values. form0 keeps its defaults.
  BodyWriter w(v);
  PageSpec form0, form1;
  form1.formNr = 0;
  form1.formDoPrint = false;
  w.Forms({form0, form1});
  // The sequences block is written only from version 10, the version from which the reader expects
  // it.
  if (v >= 10) {
    TPrinterDeviceSequenzes seq;
    seq.Add("HP LaserJet", "Schacht 1", "#027&l1H");
    w.Sequences(seq);
  }
  PageSpec p;
  p.formNr = 1;
  p.tray = "Schacht";
  p.portrait = false;
  p.docWatermark = "WZ";
  p.margins = {11, 22, 33, 44};
  p.debitor = 42;
  p.datum = 45000;
  p.storedLayers = {1, 0};
  p.pageWatermark = "PW";
  p.paperFormat = 256;
  p.paperWidth = 2000;
  p.paperHeight = 2800;
  // The components are written as raw records in the layout of version v. The font-height record
  // gets its colour only from version 2, and the rectangle gets its rounding fields only from
  // version 7, matching what the reader of that version consumes.
  p.components = [v](TStream& s) {
    s.WriteU8(kTypFontHeight);
    s.WriteI32(40);
    s.WriteU8(1);
    s.WriteU8(1);
    s.WriteU8(0);
    if (v >= 2) s.WriteI32(0x0000FF);
    s.WriteU8(kTypRectangle);
    s.WriteU8(0);
    for (int x : {1, 2, 3, 4}) s.WriteI32(x);
    s.WriteI32(0xC0C0C0);
    s.WriteU8(bsClear);
    for (int i = 0; i < 4; ++i) {
      s.WriteI32(0);
      s.WriteI32(1);
      s.WriteU8(psSolid);
    }
    // A rounding state byte of 1 and two 16-bit values, 30 and 40. The test reads back RoundY() as
    // 40.
    if (v >= 7) {
      s.WriteU8(1);
      s.WriteU16(30);
      s.WriteU16(40);
    }
  };
  w.Page(1, 1, "Gates", p);
  return w.Finish();
}

}  // namespace

TEST(FileFormat, EveryVersionGateReadsAsItsVersionSays) {
  // Version 20 is one past the highest supported version, 19, so only that iteration adds a note
  // (see the last expectation).
  for (int v = 1; v <= 20; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    // A fresh guard and notes collector each iteration, so one version's load cannot leak into the
    // next.
    GlobalsGuard globals;
    TJobNotes notes;
    TDruckJob job;
    Load(job, GateBody(v));
    EXPECT_EQ(LoadFileVersion(), v);
    ASSERT_EQ(job.Count(), 1);
    ASSERT_EQ(job.FormularCount(), 2);
    TPage* p = job.Pages(0);
    TPage* form1 = job.Formular(1);
    ASSERT_EQ(p->Count(), 2);
    auto* fh = static_cast<TTextFontHeight*>(p->Items(0));
    auto* r = static_cast<TRectangle*>(p->Items(1));

    // Each check pairs a field with the first version that reads it. Below that version the
    // reader's default appears instead: 0, -1, an empty string, kDefaultRandRect, format 9 or
    // height 2970.
    EXPECT_EQ(fh->Color(), v >= 2 ? 0x0000FFu : 0u);
    EXPECT_EQ(form1->FormularNr(), v >= 4 ? 0 : -1);
    EXPECT_EQ(form1->FormularDoPrint(), v < 5);
    EXPECT_EQ(p->OwnDokumentWatermark(), v >= 6 ? "WZ" : "");
    EXPECT_EQ(r->RoundState(), v >= 7 ? 1 : 0);
    EXPECT_EQ(r->RoundY(), v >= 7 ? 40 : 0);
    EXPECT_EQ(p->RandRect(), (v >= 8 ? TRect{11, 22, 33, 44} : kDefaultRandRect));
    // The loaded margins also become the job's own RandRect(), not just the page's.
    EXPECT_EQ(job.RandRect(), (v >= 8 ? TRect{11, 22, 33, 44} : kDefaultRandRect));
    EXPECT_EQ(p->DocumentDebitor(), v >= 9 ? 42 : -1);
    EXPECT_EQ(p->DocumentDatumI(), v >= 9 ? 45000 : -1);
    EXPECT_EQ(p->PageBins().SEQUENZNAME, v >= 10 ? "Schacht" : "");
    // The sequences object exists only when a version 10 or later body carried the block.
    EXPECT_EQ(job.PrinterDeviceSequenzes() != nullptr, v >= 10);
    EXPECT_EQ(p->FormularLayer(), (v >= 12 ? std::vector<int>{1, 0} : std::vector<int>{}));
    EXPECT_EQ(p->PageWatermark(), v >= 18 ? "PW" : "");
    EXPECT_EQ(p->PaperDimension().PaperFormat(), v >= 19 ? 256 : 9);
    EXPECT_EQ(p->PaperDimension().PaperHeight(), v >= 19 ? 2800 : 2970);
    // Written in every version:
    EXPECT_EQ(p->FormularNr(), 1);
    EXPECT_EQ(p->Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(p->PageName(), "Gates");
    EXPECT_EQ(notes.Notes().size(), v > 19 ? 1u : 0u);
  }
}

TEST(FileFormat, ANewerVersionWarnsUnlessSilentAndLoads) {
  GlobalsGuard globals;
  CapturingUserIO io;  // the model shows nothing itself
  ScopedUI ui(&io);
  std::vector<std::string> seen;  // notes are handed on as they arise
  // The callback receives each note as it is added, so afterwards seen must match the stored texts
  // in the same order.
  TJobNotes notes([&](const TJobNote& n) { seen.push_back(n.text); });
  TDruckJob job;
  Load(job, GateBody(20));
  // The version warning reaches only the notes, never the user interface.
  EXPECT_TRUE(io.messages.empty());
  ASSERT_EQ(notes.Notes().size(), 1u);
  EXPECT_EQ(seen, notes.Texts());
  EXPECT_EQ(notes.Notes()[0].kind, TJobNoteKind::Warning);
  EXPECT_EQ(notes.Notes()[0].text,
            "Versionswarnung:\r\rDie geladene Datei (Dateiversion 20) ist mit einer Folgeversion des "
            "\rDruckmodules erstellt worden. \rDieses Druckmodul unterstützt nur bis zur Dateiversion "
            "19.\r\rEventuell können nicht alle Elemente korrekt angezeigt werden.\r\rFühren Sie ein "
            "Update durch oder wenden Sie sich an den Hersteller.");
  // The newer version is loaded despite the warning.
  EXPECT_EQ(job.Count(), 1);
  // In silent mode a second load of the same version-20 body adds no further note, so the count
  // stays 1.
  job.SetSilentMode(true);
  Load(job, GateBody(20));
  EXPECT_EQ(notes.Notes().size(), 1u);
}

TEST(FileFormat, ABodyWithoutTrailerIsVersionOne) {
  GlobalsGuard globals;
  // Finish(false) leaves out the trailer, and a body without a trailer is read as version 1.
  BodyWriter w(1);
  PageSpec spec;
  spec.writePortrait = false;  // a header that ends before the portrait flag
  w.Page(1, 1, "alt", spec);
  TDruckJob job;
  Load(job, w.Finish(false));
  EXPECT_EQ(LoadFileVersion(), 1);
  ASSERT_EQ(job.Count(), 1);
  TPage* p = job.Pages(0);
  // The missing portrait flag reads as portrait, and the version-gated fields take their defaults.
  EXPECT_EQ(p->Orientation(), TPrinterOrientation::poPortrait);
  EXPECT_EQ(p->PaperDimension().PaperFormat(), 9);
  EXPECT_TRUE(p->FormularLayer().empty());
  EXPECT_EQ(p->DocumentDebitor(), -1);
}

TEST(FileFormat, WrittenBodiesHaveFillerAndTrailer) {
  GlobalsGuard globals;
  TDruckJob job;
  BuildDocuments(job, {2, 1});
  job.AddConstGraphic(*TJPEGImage::FromFileBytes(Fixture("logo.jpg")));
  // StreamSize() is the size reserved for the body. The checks below show that the written body
  // fills exactly that size, padded with zeros, before the trailer.
  int64_t estimate = job.StreamSize();
  std::string file = SaveJob(job);
  // Container header
  EXPECT_EQ(file.substr(0, 6), "\x05QRMDJ");
  // As read here, the header holds the version at offset 6 and the body count at 10, then 12 zero
  // bytes, then the stored body length at 26, so the body starts at offset 30.
  EXPECT_EQ(I32At(file, 6), 19);
  EXPECT_EQ(I32At(file, 10), 1);
  EXPECT_EQ(file.substr(14, 12), std::string(12, '\0'));
  EXPECT_EQ(I32At(file, 26), static_cast<int32_t>(file.size() - 30));
  EXPECT_EQ(static_cast<uint8_t>(file[30]), 0x78);  // zlib

  std::string plain = PlainBodyOf(file);
  EXPECT_EQ(static_cast<int64_t>(plain.size()), estimate + 15);  // reserved size, then the trailer
  // The 15-byte trailer is an 11-byte block followed by the version as a 32-bit int in its last 4
  // bytes.
  EXPECT_EQ(plain.substr(plain.size() - 15, 11), "\x0a" "DRUCKMODUL");
  EXPECT_EQ(I32At(plain, plain.size() - 4), 19);
  // The form section offset points behind the shared pictures.
  int32_t formSection = I32At(plain, 0);
  // With one shared picture added and no forms, the int at 4 is 1, the int at 8 repeats the form
  // section offset, and the form section starts with 0.
  EXPECT_EQ(I32At(plain, 4), 1);
  EXPECT_EQ(I32At(plain, 8), formSection);
  EXPECT_EQ(I32At(plain, formSection), 0);
  // Zero filler between the terminator and the trailer.
  size_t filler = plain.size() - 15;
  while (filler > 0 && plain[filler - 1] == '\0') --filler;
  EXPECT_GT(plain.size() - 15 - filler, 9000u);
  EXPECT_EQ(I32At(plain, filler - 4), -1);  // the terminator
}

TEST(FileFormat, ContainerWithThreeBodiesRenumbersFormsAndPictures) {
  GlobalsGuard globals;
  auto bmp = TBitmap::FromFileBytes(Fixture("logo24.bmp"));
  auto jpg = TJPEGImage::FromFileBytes(Fixture("logo.jpg"));
  auto gray = TJPEGImage::FromFileBytes(Fixture("gray.jpg"));
  // Builds one body: forms each carrying a text, the given shared pictures, a first page on the
  // last form (with layer 0 when there are several forms) linking the last picture, and a second
  // page with no form.
  auto makeJob = [&](TDruckJob& j, int forms, std::vector<const TGraphic*> pics, const std::string& tag) {
    for (int i = 0; i < forms; ++i) {
      int nr = j.NewFormular(-1);
      j.Formular(nr)->Add(std::make_unique<TTextOutComponent>(j.Formular(nr), 0, 0, tag + " Formular " + std::to_string(i)));
    }
    for (auto* g : pics) j.AddConstGraphic(*g);
    TPage* p = j.NewPage(1, forms - 1, tag, false);
    if (forms > 1) p->AddFormularLayer(0);
    auto* l = p->Add(std::make_unique<TLinkDrawBitmap>(&j));
    l->SetBitmapPtr(static_cast<int>(pics.size()) - 1);
    j.NewPage(2, -1, "", false);
  };
  TDruckJob a, b, c;
  makeJob(a, 1, {bmp.get()}, "A");
  makeJob(b, 2, {jpg.get(), gray.get()}, "B");
  makeJob(c, 3, {gray.get()}, "C");
  TMemoryStream file;
  // SaveToStream starts the container with the first body, and each AppendToStream raises the body
  // count at offset 10, here to 3.
  a.SaveToStream(file);
  b.AppendToStream(file);
  c.AppendToStream(file);
  std::string bytes(file.View());
  EXPECT_EQ(I32At(bytes, 10), 3);

  TDruckJob job;
  Load(job, bytes);
  ASSERT_EQ(job.Count(), 6);
  EXPECT_EQ(job.AnzahlDokumente(), 3);
  EXPECT_EQ(job.FormularCount(), 6);
  // 1 + 2 + 1 pictures. The gray picture is kept twice rather than merged.
  ASSERT_EQ(job.ConstGraphicList().size(), 4u);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(job.Pages(i)->PageName());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "", "B", "", "C", ""}));
  // Forms: A 0; B 1, 2; C 3, 4, 5.
  EXPECT_EQ(job.Pages(0)->FormularNr(), 0);
  EXPECT_EQ(job.Pages(2)->FormularNr(), 2);
  EXPECT_EQ(job.Pages(2)->FormularLayer(), std::vector<int>{1});
  EXPECT_EQ(job.Pages(4)->FormularNr(), 5);
  EXPECT_EQ(job.Pages(4)->FormularLayer(), std::vector<int>{3});
  EXPECT_EQ(job.Pages(3)->FormularNr(), -1);
  // Pictures: A 0; B 1, 2; C 3.
  auto ptr = [&](int page) { return static_cast<TLinkDrawBitmap*>(job.Pages(page)->Items(0))->BitmapPtr(); };
  EXPECT_EQ(ptr(0), 0);
  EXPECT_EQ(ptr(2), 2);
  EXPECT_EQ(ptr(4), 3);
  EXPECT_EQ(job.ConstGraphicList()[3]->Data(), gray->Data());
  // Page numbers run on across bodies (1..6), C's first page falls into group 3, and the current
  // page returns to 1 after loading.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(job.Pages(i)->Seite(), i + 1);
  EXPECT_EQ(job.Pages(4)->Group(), 3);
  EXPECT_EQ(job.Seite(), 1);
}

TEST(FileFormat, MissingFormsAreReportedOnceEach) {
  GlobalsGuard globals;
  TJobNotes notes;
  BodyWriter w(19);
  w.Forms({PageSpec{}});
  for (int i = 1; i <= 3; ++i) {
    PageSpec p;
    // Pages 1 and 2 name form 5 and page 3 names form 7. The body holds only one form, so neither
    // exists.
    p.formNr = i == 3 ? 7 : 5;
    p.storedLayers = {9};
    w.Page(i, i, "", p);
  }
  TDruckJob job;
  job.NewFormular(-1);  // forms of the job before the load keep their numbers
  Load(job, w.Finish(), true);
  // One error note lists each missing number once, joined by \r, although form 5 is named twice.
  ASSERT_EQ(notes.Notes().size(), 1u);
  EXPECT_EQ(notes.Notes()[0].kind, TJobNoteKind::Error);
  EXPECT_EQ(notes.Notes()[0].text,
            "Internes Formular Nr.: 5 konnte nicht gefunden werden!\r"
            "Internes Formular Nr.: 7 konnte nicht gefunden werden!");
  for (int i = 0; i < 3; ++i) {
    // A page whose form is missing is left without a form (-1).
    EXPECT_EQ(job.Pages(i)->FormularNr(), -1);
    EXPECT_EQ(job.Pages(i)->FormularLayer(), std::vector<int>{9});  // unknown layers stay
  }
}

TEST(FileFormat, ALinkToAMissingSharedPictureFailsTheLoad) {
  GlobalsGuard globals;
  BodyWriter w(19);
  // One shared picture at index 0. The bad page links index 1, which does not exist.
  w.Pictures({{"TJPEGImage", Fixture("logo.jpg")}});
  PageSpec ok, bad;
  ok.components = [](TStream& s) {
    TLinkDrawBitmap l(nullptr);
    l.SetBitmapPtr(0);
    l.SaveToStream(s);
  };
  bad.components = [](TStream& s) {
    TLinkDrawBitmap l(nullptr);
    l.SetBitmapPtr(1);
    l.SaveToStream(s);
  };
  w.Page(1, 1, "", ok);
  w.Page(2, 1, "", bad);
  TDruckJob job;
  EXPECT_THROW(Load(job, w.Finish()), EListError);
  // all or nothing: no page with the body's own picture numbers stays
  EXPECT_EQ(job.Count(), 0);
}

TEST(FileFormat, AnUnknownPictureClassFailsTheLoad) {
  GlobalsGuard globals;
  BodyWriter w(19);
  // The class name is not a picture class the reader knows, and the error names it.
  w.Pictures({{"TIcon", "xxxx"}});
  TDruckJob job;
  try {
    Load(job, w.Finish());
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Klasse TIcon nicht gefunden");
  }
}

TEST(FileFormat, LoadFromStreamReleasesItsStreamAlsoOnFailure) {
  // One valid saved empty job and one string that is no print file. Either way the stream passed
  // by unique_ptr must be destroyed, and the catch only keeps a failing load from ending the test.
  for (const std::string& bytes : {SaveJob(*std::make_unique<TDruckJob>()), std::string("kaputt")}) {
    bool released = false;
    TDruckJob job;
    try {
      job.LoadFromStream(std::make_unique<NotingStream>(bytes, &released), false);
    } catch (const EKespError&) {
    }
    EXPECT_TRUE(released);
  }
}

TEST(FileFormat, AppendingToAnEmptyStreamWritesANewContainer) {
  TDruckJob job;
  BuildDocuments(job, {1});
  TMemoryStream s;
  // With nothing to append to, AppendToStream writes a whole container with a body count of 1.
  job.AppendToStream(s);
  std::string bytes(s.View());
  EXPECT_EQ(I32At(bytes, 10), 1);
  TDruckJob back;
  Load(back, bytes);
  EXPECT_EQ(back.Count(), 1);
}

TEST(FileFormat, AppendingToSomethingElseFailsAndChangesNothing) {
  TDruckJob job;
  BuildDocuments(job, {1});
  std::string bare;
  {
    TMemoryStream ms;
    // SaveDocumentToStream writes a bare body without a container header, so appending to it must
    // be refused.
    job.SaveDocumentToStream(ms, 1);
    bare = std::string(ms.View());
  }
  TMemoryStream s(bare);
  try {
    job.AppendToStream(s);
    ADD_FAILURE();
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "Kann an die ausgewählte Datei nicht anfügen. Operation wurde abgebrochen");
  }
  // The refused append leaves the bytes unchanged and the position at the end of the stream.
  EXPECT_EQ(std::string(s.View()), bare);
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(FileFormat, AFailedAppendLeavesTheStreamAsItWas) {
  TDruckJob first, second;
  BuildDocuments(first, {1});
  BuildDocuments(second, {3});
  std::string original = SaveJob(first);
  TMemoryStream whole(original);
  // A successful append on a copy measures how many bytes an append adds. Each room value then
  // lets the write fail at a different point, from at once to one byte short.
  second.AppendToStream(whole);
  const int64_t grown = whole.Size() - static_cast<int64_t>(original.size());
  ASSERT_GT(grown, 30);
  for (int64_t room : {int64_t(0), int64_t(3), int64_t(10), grown / 2, grown - 1}) {
    SCOPED_TRACE(room);
    FailingStream s(original, static_cast<int64_t>(original.size()) + room, false);
    EXPECT_THROW(second.AppendToStream(s), EWriteError);
    // After each failure the stream must hold exactly the original bytes, so anything written past
    // them must be removed again.
    EXPECT_EQ(std::string(s.inner.View()), original);
  }
  // The body is complete but the header cannot be written.
  FailingStream h(original, 1 << 30, true);
  EXPECT_THROW(second.AppendToStream(h), EWriteError);
  EXPECT_EQ(std::string(h.inner.View()), original);
}

TEST(FileFormat, AFailedAppendToAFileLeavesTheFileAsItWas) {
  TDruckJob first, second;
  BuildDocuments(first, {1});
  // 200000 random bytes make the appended body far larger than the 4096 bytes of room allowed
  // below.
  second.NewPage(1, -1, "gross", false)
      ->Add(std::make_unique<TDataContainer>())
      ->SetBezeichnung("x");
  {
    auto* d = static_cast<TDataContainer*>(second.Pages(0)->Items(0));
    TMemoryStream data(RandomBytes(200000, 3));
    d->SetDataStream(&data);
  }
  std::string name = MakeTempFile(".bwa");
  // Removed so the first save creates a new file rather than appending to the empty temporary one.
  std::remove(name.c_str());
  first.SaveToFile(name);
  std::string original = ReadFile(name);

  // The file system refuses to let the file grow beyond a limit.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
  // process.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = original.size() + 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  bool failed = false;
  try {
    second.AppendToFile(name);
  } catch (const EWriteError&) {
    failed = true;
  }
  // The limit and signal handler are restored before the checks, so later file writes in the test
  // are not limited.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ReadFile(name), original);

  // Without the limit the append works and the file holds both bodies.
  second.AppendToFile(name);
  TDruckJob back;
  ASSERT_TRUE(back.LoadFromFile(name));
  EXPECT_EQ(back.Count(), 2);
  std::remove(name.c_str());
}

TEST(FileFormat, SaveDocumentToStreamWritesABareBodyOfOneDocument) {
  GlobalsGuard globals;
  TDruckJob job;
  BuildDocuments(job, {2, 3, 1});
  job.NewFormular(-1);
  TMemoryStream ms;
  std::vector<double> progress;
  // Progress values are recorded so the test can check that the last report is 0.0.
  job.OnProgress = [&](double v) { progress.push_back(v); };
  job.SaveDocumentToStream(ms, 2);
  std::string bytes(ms.View());
  EXPECT_NE(bytes.substr(0, 6), "\x05QRMDJ");
  EXPECT_EQ(progress.back(), 0.0);
  TDruckJob back;
  Load(back, bytes);
  // Document 2 of {2, 3, 1} has 3 pages, and its first page is named "Dokument 2".
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Pages(0)->PageName(), "Dokument 2");
  EXPECT_EQ(back.FormularCount(), 1);  // all forms are written
  EXPECT_EQ(back.Pages(0)->OwnGesamtPages(), 3);

  // The current document
  job.SetSeite(6);
  TMemoryStream current;
  job.SaveDocumentToStream(current, -1);
  TDruckJob third;
  Load(third, std::string(current.View()));
  EXPECT_EQ(third.Pages(0)->PageName(), "Dokument 3");
}

TEST(FileFormat, SavingADocumentWithoutPagesFailsAfterWriting) {
  TDruckJob job;
  BuildDocuments(job, {1});
  TMemoryStream ms;
  try {
    // Document 5 does not exist. The error comes only after bytes were already written, so ms is
    // not empty.
    job.SaveDocumentToStream(ms, 5);
    ADD_FAILURE();
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "Dokument 5 ist nicht im aktuellem Druckjob enthalten.\rKeine Seite gespeichert");
  }
  EXPECT_GT(ms.Size(), 0);
}

TEST(FileFormat, LargeBodiesAreInflatedThroughAFileThatDisappears) {
  GlobalsGuard globals;
  // A private temporary folder to see the file come and go.
  std::string dir = TempFolder() + "/kesp_inflate_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const char* oldTmp = getenv("TMPDIR");
  std::string saved = oldTmp ? oldTmp : "";
  setenv("TMPDIR", dir.c_str(), 1);
  auto countFiles = [&] {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
      closedir(d);
    }
    return n;
  };

  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "gross", false);
  auto* d = p->Add(std::make_unique<TDataContainer>());
  TMemoryStream data(RandomBytes(500000, 5));
  d->SetDataStream(&data);
  for (int i = 2; i <= 25; ++i) job.NewPage(i, -1, "", false);  // progress every 20 pages
  std::string file = SaveJob(job);
  // The stored body length at offset 26 exceeds kInflateToFileAbove, because random data hardly
  // compresses.
  ASSERT_GT(I32At(file, 26), kInflateToFileAbove);

  int during = -1;
  TDruckJob back;
  back.OnProgress = [&](double) {
    // Counts at the first progress report. Exactly one file must exist during the load and none
    // afterwards.
    if (during < 0) during = countFiles();
  };
  Load(back, file);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(countFiles(), 0);
  ASSERT_EQ(back.Count(), 25);
  EXPECT_EQ(static_cast<TDataContainer*>(back.Pages(0)->Items(0))->DataSize(), 500000);

  // TMPDIR is restored or removed, and rmdir succeeds only once the folder is empty again.
  if (oldTmp) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  rmdir(dir.c_str());
}

TEST(FileFormat, LargePlainBodiesAreReadAsTheyAre) {
  GlobalsGuard globals;
  // A body stored without compression (as after a failed compression).
  BodyWriter w(19);
  PageSpec spec;
  spec.components = [](TStream& s) {
    TDataContainer d;
    TMemoryStream data(RandomBytes(400000, 11));
    d.SetDataStream(&data);
    d.SaveToStream(s);
  };
  w.Page(1, 1, "roh", spec);
  // A plain body above kInflateToFileAbove wrapped in a container is read directly and loads.
  std::string plain = w.Finish(false);
  ASSERT_GT(static_cast<int64_t>(plain.size()), kInflateToFileAbove);
  TDruckJob job;
  Load(job, Container({plain}));
  ASSERT_EQ(job.Count(), 1);
  EXPECT_EQ(job.Pages(0)->PageName(), "roh");
}

TEST(FileFormat, ContainerCountingNoBodyIsReadAsABodyAndNegativeHoldsNoPages) {
  TDruckJob job;
  // Count 0: the stream itself is read as one body; a bare header is no
  // body, so the load fails instead of passing as an empty job.
  EXPECT_THROW(Load(job, Container({})), EKespError);
  EXPECT_EQ(job.Count(), 0);
  std::string negative = Container({});
  // Patches the body count at offset 10 to -3. Such a container loads without error and adds no
  // pages.
  Put32(negative, 10, static_cast<uint32_t>(-3));
  Load(job, negative);
  EXPECT_EQ(job.Count(), 0);
}

TEST(FileFormat, DamagedContainersFailWithAReadError) {
  TDruckJob job;
  BuildDocuments(job, {2});
  std::string good = SaveJob(job);
  std::string longer = good;
  // The four damaged variants are: a stored length beyond the file, a cut end, a count of 2 with
  // one body, and only the first 20 bytes, which is shorter than the 30-byte header.
  Put32(longer, 26, 1 << 30);  // a body longer than the file
  std::string cut = good.substr(0, good.size() - 20);
  std::string twoCounted = good;
  Put32(twoCounted, 10, 2);
  for (const auto& bytes : {longer, cut, twoCounted, good.substr(0, 20)}) {
    TDruckJob back;
    EXPECT_THROW(Load(back, bytes), EKespError);
  }
}

TEST(FileFormat, SaveToFileLetsTheCallerChooseAppendingOrReplacing) {
  GlobalsGuard globals;
  TDruckJob job;
  BuildDocuments(job, {1});
  int before = 0, after = 0;
  job.OnBeforeSaveToFile = [&](TDruckJob&) { ++before; };
  job.OnAfterSaveToFile = [&](TDruckJob&) { ++after; };
  std::string base = MakeTempFile(".txt");
  std::remove(base.c_str());
  // Same base name with the .bwa extension. Saving to base writes here, so bodies() reads this
  // file.
  std::string name = base.substr(0, base.size() - 4) + ".bwa";
  auto bodies = [&] { return I32At(ReadFile(name), 10); };

  CapturingUserIO io;  // the model asks nothing itself
  ScopedUI ui(&io);
  std::vector<std::string> asked;
  std::vector<TExistingFile> answers;
  // The choice callback is asked only when the target file exists, and each call uses up the next
  // prepared answer.
  TSaveChoice choice([&](const std::string& fileName) {
    asked.push_back(fileName);
    const TExistingFile a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  job.SaveToFile(base);  // new file, extension changed: nothing to choose
  EXPECT_EQ(bodies(), 1);
  EXPECT_TRUE(asked.empty());

  answers = {TExistingFile::Append};
  job.SaveToFile(name);
  EXPECT_EQ(bodies(), 2);
  EXPECT_EQ(asked, std::vector<std::string>{name});

  answers = {TExistingFile::Replace};
  job.SaveToFile(name);
  EXPECT_EQ(bodies(), 1);

  answers = {TExistingFile::Cancel};
  const int afterBefore = after;
  job.SaveToFile(name);
  EXPECT_EQ(bodies(), 1);
  EXPECT_EQ(after, afterBefore);  // nothing saved, nothing reported
  EXPECT_EQ(asked.size(), 3u);
  // OnBeforeSaveToFile fires on all four calls, including the cancelled one, while
  // OnAfterSaveToFile fires only on the three that saved.
  EXPECT_EQ(before, 4);
  EXPECT_EQ(after, 3);
  EXPECT_TRUE(io.messages.empty());
  std::remove(name.c_str());
}

TEST(FileFormat, WithoutAChoiceAnExistingFileIsAppendedTo) {
  GlobalsGuard globals;
  TDruckJob job;
  BuildDocuments(job, {1});
  std::string name = MakeTempFile(".bwa");
  job.SaveToFile(name);
  // With no TSaveChoice alive, the second save appends, giving two bodies.
  job.SaveToFile(name);
  EXPECT_EQ(I32At(ReadFile(name), 10), 2);
  std::remove(name.c_str());
}

TEST(FileFormat, LoadFromFileReportsErrorsAndSuccess) {
  GlobalsGuard globals;
  CapturingUserIO io;  // the model shows nothing itself
  ScopedUI ui(&io);
  TJobNotes notes;
  TDruckJob job;
  int loaded = 0;
  job.OnLoadFromFile = [&](TDruckJob&) { ++loaded; };
  // An unopenable path returns false and is reported only as an error note.
  EXPECT_FALSE(job.LoadFromFile("/nonexistent/x.bwa"));
  EXPECT_TRUE(io.messages.empty());
  ASSERT_EQ(notes.Notes().size(), 1u);
  EXPECT_EQ(notes.Notes()[0].kind, TJobNoteKind::Error);
  EXPECT_NE(notes.Notes()[0].text.find("kann nicht geöffnet werden"), std::string::npos);

  std::string name = MakeTempFile(".bwa");
  TDruckJob src;
  BuildDocuments(src, {2});
  WriteFile(name, SaveJob(src));
  EXPECT_TRUE(job.LoadFromFile(name));
  EXPECT_EQ(job.Filename(), name);
  // The successful load sets Filename() and fires OnLoadFromFile once. The failed load did not
  // fire it.
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(job.Count(), 2);
  std::remove(name.c_str());
}

TEST(FileFormat, PrinterSequencesTravelWithTheJob) {
  GlobalsGuard globals;
  TDruckJob job;
  BuildDocuments(job, {1});
  auto& seq = job.EnsurePrinterDeviceSequenzes();
  seq.Add("HP LaserJet 4", "Schacht 1", "#027&l1H");
  seq.Add("HP LaserJet 4", "Schacht 2", "#027&l4H");
  seq.Add("Kyocera", "Schacht 1", "   ");  // blank: not stored
  TDruckJob back;
  Load(back, SaveJob(job));
  ASSERT_NE(back.PrinterDeviceSequenzes(), nullptr);
  auto* b = back.PrinterDeviceSequenzes();
  EXPECT_EQ(b->GetSequenz("HP LaserJet 4", "Schacht 2"), "#027&l4H");
  EXPECT_EQ(b->GetSequenz("Kyocera", "Schacht 1"), "");
  // The driver with only a blank sequence still appears in the driver list, while just the two
  // real sequences are kept as objects.
  EXPECT_EQ(b->PrintDriverList(), (std::vector<std::string>{"HP LaserJet 4", "Kyocera"}));
  EXPECT_EQ(b->EscObjects().size(), 2u);

  // Only blank entries: no block, and a job that loads it keeps none.
  TDruckJob blank;
  BuildDocuments(blank, {1});
  // When every entry is blank, no block is written, and the loading job keeps no sequences object.
  blank.EnsurePrinterDeviceSequenzes().Add("A", "B", " ");
  TDruckJob back2;
  Load(back2, SaveJob(blank));
  EXPECT_EQ(back2.PrinterDeviceSequenzes(), nullptr);
}

TEST(FileFormat, CompactingPagesWhileBuildingKeepsThemAndTheGlobals) {
  GlobalsGuard globals;
  TDruckJob job;
  // The version is set before building so the test can show that the pages compacted while
  // building leave it at 7.
  SetLoadFileVersion(7);
  for (int i = 1; i <= 25; ++i) {
    // The last argument is true, and afterwards all 25 pages must still hold their text and both
    // layers.
    TPage* p = job.NewPage(i, -1, i == 1 ? "lang" : "", true);
    p->Add(std::make_unique<TTextOutComponent>(p, 1, i, "Zeile " + std::to_string(i)));
    p->AddFormularLayer(1);
    p->AddFormularLayer(2);
    // Set on every page, so the job's rectangle must end as the last one set, with bottom 25.
    job.SetRandRect({1, 2, 3, i});
  }
  EXPECT_EQ(LoadFileVersion(), 7);
  EXPECT_EQ(job.RandRect(), (TRect{1, 2, 3, 25}));
  for (int i = 0; i < 25; ++i) {
    TPage* p = job.Pages(i);
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(Describe(*p->Items(0)), "100:1," + std::to_string(i + 1) + ",[Zeile " + std::to_string(i + 1) + "]");
    EXPECT_EQ(p->FormularLayer(), (std::vector<int>{1, 2}));
  }
  // The first page reports all 25 pages as its total.
  EXPECT_EQ(job.Pages(0)->OwnGesamtPages(), 25);
}

TEST(FileFormat, AnalyzeDescribesContainerAndBodies) {
  TDruckJob a;
  BuildDocuments(a, {1});
  TMemoryStream file;
  a.SaveToStream(file);
  a.AppendToStream(file);
  TPrintFileInfo info = AnalyzePrintFile(file);
  EXPECT_TRUE(info.container);
  EXPECT_EQ(info.headerVersion, 19);
  ASSERT_EQ(info.bodies.size(), 2u);
  // The second body of the two-body container is stored compressed, so its plain size exceeds its
  // stored size.
  EXPECT_TRUE(info.bodies[1].compressed);
  EXPECT_EQ(info.bodies[1].version, 19);
  EXPECT_GT(info.bodies[1].plainSize, info.bodies[1].storedSize);

  // A bare body is reported as no container, with its version taken from the body itself.
  TMemoryStream bare(GateBody(9));
  TPrintFileInfo b = AnalyzePrintFile(bare);
  EXPECT_FALSE(b.container);
  ASSERT_EQ(b.bodies.size(), 1u);
  EXPECT_EQ(b.bodies[0].version, 9);
}
