// The viewer's document without any window: loading, saving, appending, the
// private clipboard, the PDF copy, the print hand-off, the workstation hand-
// over and the rules that keep a busy job from being freed.
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSignalSpy>

#include "common/userio.h"
#include "document_test_support.h"
#include "viewer/document/clipboardformat.h"
#include "viewer/document/druckdocument.h"

namespace kesp::test {
namespace {

// Every refusal caused by a busy job carries exactly this text, so the busy tests compare
// `e.what()` with it character for character instead of only checking the exception type.
constexpr const char* kBusyText =
    "Der Druckjob wird gerade gedruckt oder geladen. Bitte warten Sie, bis der Vorgang beendet ist.";

// A one-page PDF as a PDF writer makes it.
QByteArray MakePdf(const QString& text) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    p.drawText(200, 400, text);
  }
  return bytes;
}

// `LoadFromStream` takes ownership of a stream through a `unique_ptr`, so each load is handed a
// freshly built stream over the given bytes.
std::unique_ptr<TMemoryStream> StreamOf(const QByteArray& bytes) {
  return std::make_unique<TMemoryStream>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) { return std::make_unique<TMemoryStream>(bytes); }

// Each test gets its own temporary folder, and every message the document shows goes to `fIO`.
// `fIO` is declared before `fScope`, so it is destroyed after the scope that routes messages to
// it.
class DocumentTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return fDir.filePath(name); }
  // A print file of documents with the given page counts.
  QString MakeFile(const QString& name, std::initializer_list<int> pages, const std::string& tag = "Dokument") {
    TDruckJob job;
    AddDocuments(job, pages, tag);
    const std::string bytes = JobBytes(job);
    WriteAll(Path(name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return Path(name);
  }

  QTemporaryDir fDir;
  CapturingUserIO fIO;
  ScopedUI fScope{&fIO};
};

// ------------------------------------------------------------------ loading

TEST_F(DocumentTest, LoadsByTheFirstBytes) {
  TDruckDocument doc;
  // Loading a print job into a fresh document leaves this spy at zero, so the document is already
  // of the print-job type. The PDF load below emits the signal once, with `djtPDF` as its
  // argument.
  QSignalSpy types(&doc, &TDruckDocument::typeChanged);
  TDruckJob job;
  AddDocuments(job, {2, 1});
  doc.LoadFromStream(StreamOf(JobBytes(job)));
  EXPECT_EQ(doc.DruckJobType(), djtKesp);
  EXPECT_EQ(doc.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(doc.PagesCount(), 3);
  EXPECT_EQ(types.count(), 0);

  doc.LoadFromStream(StreamOf(MakePdf(QStringLiteral("Rechnung"))));
  EXPECT_EQ(doc.DruckJobType(), djtPDF);
  ASSERT_NE(doc.PdfDocument(), nullptr);
  EXPECT_EQ(doc.PdfDocument()->pageCount(), 1);
  // A loaded PDF is also kept as a temporary file on disk; the next test checks when that copy is
  // removed.
  EXPECT_TRUE(QFile::exists(doc.PdfTempFile()));
  ASSERT_EQ(types.count(), 1);
  EXPECT_EQ(types.at(0).at(0).toInt(), int(djtPDF));

  // back to a print job: the type follows, the PDF's copy stays until the next PDF or the end
  doc.LoadFromStream(StreamOf(JobBytes(job)));
  EXPECT_EQ(doc.DruckJobType(), djtKesp);
  EXPECT_EQ(doc.PagesCount(), 3);
  EXPECT_TRUE(fIO.messages.empty());
}

TEST_F(DocumentTest, ThePdfCopyGoesWithTheDocument) {
  QString temp;
  {
    // Loading a second PDF deletes the first temporary copy and makes a new one under a different
    // name; destroying the document at the end of this block deletes the last copy.
    TDruckDocument doc;
    doc.LoadFromStream(StreamOf(MakePdf(QStringLiteral("eins"))));
    const QString first = doc.PdfTempFile();
    doc.LoadFromStream(StreamOf(MakePdf(QStringLiteral("zwei"))));
    temp = doc.PdfTempFile();
    EXPECT_NE(first, temp);
    EXPECT_FALSE(QFile::exists(first));  // the previous copy is gone
    EXPECT_TRUE(QFile::exists(temp));
  }
  EXPECT_FALSE(QFile::exists(temp));
}

TEST_F(DocumentTest, ADamagedFileLeavesTheShownJob) {
  TDruckDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(MakeFile(QStringLiteral("gut.bwa"), {3})));
  ASSERT_EQ(doc.PagesCount(), 3);
  QByteArray bytes = ReadAll(MakeFile(QStringLiteral("kaputt.bwa"), {2, 2}));
  // Cutting the file in half makes reading fail partway through the job body rather than at the
  // first bytes.
  bytes.truncate(bytes.size() / 2);
  WriteAll(Path(QStringLiteral("kaputt.bwa")), bytes);

  QSignalSpy changed(&doc, &TDruckDocument::contentChanged);
  // A failed load returns false, keeps the three pages shown before, shows one error, and clears
  // the busy flag it had set for the load.
  EXPECT_FALSE(doc.LoadFromFile(Path(QStringLiteral("kaputt.bwa"))));
  EXPECT_EQ(doc.PagesCount(), 3);
  ASSERT_EQ(fIO.messages.size(), 1u);
  EXPECT_EQ(fIO.messages[0].type, MsgType::Error);
  EXPECT_FALSE(doc.JobBusy());

  fIO.Clear();
  // A missing file is reported in its own words, and the shown job stays unchanged.
  EXPECT_FALSE(doc.OpenFile(Path(QStringLiteral("fehlt.bwa"))));
  ASSERT_EQ(fIO.messages.size(), 1u);
  EXPECT_NE(fIO.messages[0].text.find("kann nicht geöffnet werden"), std::string::npos);
  EXPECT_EQ(doc.PagesCount(), 3);
}

TEST_F(DocumentTest, OpenFileTakesPrintFilesAndPdfs) {
  const QString pdf = Path(QStringLiteral("brief.pdf"));
  WriteAll(pdf, MakePdf(QStringLiteral("Brief")));
  TDruckDocument doc;
  // `OpenFile` accepts both kinds of file; the type afterwards follows what was opened, a PDF here
  // and a print job below.
  ASSERT_TRUE(doc.OpenFile(pdf));
  EXPECT_TRUE(doc.IsDocumentTypPDF());
  ASSERT_TRUE(doc.OpenFile(MakeFile(QStringLiteral("job.bwa"), {1, 1, 1})));
  EXPECT_TRUE(doc.IsDocumentTypKesp());
  EXPECT_EQ(doc.DruckJob().AnzahlDokumente(), 3);
}

// ------------------------------------------------------------------ saving

TEST_F(DocumentTest, SavesAppendsAndSavesOneDocument) {
  TDruckDocument doc;
  // The document holds two documents with 2 + 3 = 5 pages. Saving writes them once and appending
  // adds them again, giving 4 documents and 10 pages. `SaveDocumentToFile` with number 2 writes
  // only the second document, 3 pages, so numbers count from 1.
  AddDocuments(doc.DruckJob(), {2, 3});
  const QString file = Path(QStringLiteral("ablage.bwa"));
  doc.SaveToFile(file);
  doc.AppendToFile(file);
  doc.SaveDocumentToFile(Path(QStringLiteral("zwei.bwa")), 2);

  TDruckDocument back;
  ASSERT_TRUE(back.LoadFromFile(file));
  EXPECT_EQ(back.DruckJob().AnzahlDokumente(), 4);
  EXPECT_EQ(back.PagesCount(), 10);
  ASSERT_TRUE(back.LoadFromFile(Path(QStringLiteral("zwei.bwa"))));
  EXPECT_EQ(back.DruckJob().AnzahlDokumente(), 1);
  EXPECT_EQ(back.PagesCount(), 3);

  TMemoryStream more;
  doc.SaveDocumentToStream(more, 1);
  // Writing leaves the position at the end of the stream; it is rewound so the read starts at the
  // first byte written. Adding document 1 (2 pages) to the one loaded document of 3 pages gives 2
  // documents and 5 pages.
  more.SetPosition(0);
  back.AddDocumentsFromStream(more);
  EXPECT_EQ(back.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(back.PagesCount(), 5);
}

TEST_F(DocumentTest, APdfIsSavedAsACopyOfItself) {
  const QByteArray pdf = MakePdf(QStringLiteral("Kopie"));
  TDruckDocument doc;
  doc.LoadFromStream(StreamOf(pdf));
  int before = 0, after = 0;
  doc.OnBeforeSaveToFile = [&](TDruckDocument&) { ++before; };
  doc.OnAfterSaveToFile = [&](TDruckDocument&) { ++after; };

  // The saved file is byte for byte the loaded PDF, and each save hook runs once.
  doc.SaveToFile(Path(QStringLiteral("kopie.bwa")));  // the name gets the PDF ending
  EXPECT_EQ(ReadAll(Path(QStringLiteral("kopie.pdf"))), pdf);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("kopie.bwa"))));
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);

  // an existing file: the operator is asked; No keeps it
  WriteAll(Path(QStringLiteral("kopie.pdf")), "alt");
  fIO.answers = {MsgResult::No};
  // Answering No shows a single confirmation, leaves the old content, and runs neither hook.
  // Answering Yes below overwrites the file and runs the after-hook a second time.
  doc.SaveToFile(Path(QStringLiteral("kopie.pdf")));
  ASSERT_EQ(fIO.messages.size(), 1u);
  EXPECT_EQ(fIO.messages[0].type, MsgType::Confirmation);
  EXPECT_EQ(ReadAll(Path(QStringLiteral("kopie.pdf"))), QByteArray("alt"));
  EXPECT_EQ(before, 1);
  fIO.answers = {MsgResult::Yes};
  doc.SaveToFile(Path(QStringLiteral("kopie.pdf")));
  EXPECT_EQ(ReadAll(Path(QStringLiteral("kopie.pdf"))), pdf);
  EXPECT_EQ(after, 2);
}

TEST_F(DocumentTest, PrintJobOperationsRefuseAPdf) {
  TDruckDocument doc;
  doc.LoadFromStream(StreamOf(MakePdf(QStringLiteral("x"))));
  TMemoryStream ms;
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"SaveToStream", [&] { doc.SaveToStream(ms); }},
      {"AppendToStream", [&] { doc.AppendToStream(ms); }},
      {"AppendToFile", [&] { doc.AppendToFile(Path(QStringLiteral("a.bwa"))); }},
      {"SaveDocumentToStream", [&] { doc.SaveDocumentToStream(ms, 1); }},
      {"AddDocumentsFromStream", [&] { doc.AddDocumentsFromStream(ms); }},
      {"CopyDocumentToClipBoard", [&] { doc.CopyDocumentToClipBoard(1); }},
      {"PasteFromClipBoard", [&] { doc.PasteFromClipBoard(); }},
      {"Print", [&] { doc.Print(1, [](TDruckJob&, int) {}); }},
      {"SendToWorkstation", [&] { doc.SendToWorkstation(3); }},
  };
  // Each operation must throw `EInvalidDocumentType` with a text naming the PDF document. An
  // operation that returns normally fails the test, and `SCOPED_TRACE` names the operation in any
  // failure.
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const EInvalidDocumentType& e) {
      EXPECT_NE(std::string(e.what()).find("PDF-Dokument"), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(doc.CanPasteFromClipBoard());
  // Clearing a PDF document returns it to the print-job type.
  doc.Clear();
  EXPECT_TRUE(doc.IsDocumentTypKesp());
}

TEST_F(DocumentTest, AnExistingPrintFileIsAppendedToOrReplacedAsTheOperatorSays) {
  const QString file = Path(QStringLiteral("ablage.bwa"));
  // The question embeds the file name in its encoded form, so the expected text is built the same
  // way.
  const std::string name = QFile::encodeName(file).toStdString();
  const std::string append = "Die Datei " + name + " existiert bereits. Sollen die Daten angehangen werden ?";
  const std::string replace = "Soll die Datei überschrieben werden ?";
  struct Asked {
    std::string text;
    MsgType type;
    MsgButtons buttons;
  };
  const Asked appendQuestion{append, MsgType::Confirmation, MsgButtons::YesNoCancel};
  const Asked replaceQuestion{replace, MsgType::Confirmation, MsgButtons::YesNo};
  struct Case {
    const char* what;
    std::vector<MsgResult> answers;
    std::vector<Asked> asked;
    int documents;  // in the file afterwards (it held one)
  };
  // The answers are consumed in order. Yes to appending gives 2 documents. No then Yes replaces
  // the file, which again holds one. Two Noes end with an error box and leave the file as it was.
  // Cancel stops after the first question.
  const Case cases[] = {
      {"append", {MsgResult::Yes}, {appendQuestion}, 2},
      {"replace", {MsgResult::No, MsgResult::Yes}, {appendQuestion, replaceQuestion}, 1},
      {"neither", {MsgResult::No, MsgResult::No},
       {appendQuestion, replaceQuestion, {"Operation abgebrochen", MsgType::Error, MsgButtons::Ok}}, 1},
      {"cancel", {MsgResult::Cancel}, {appendQuestion}, 1},
  };
  // Reloads the file from disk each time, so the count reflects what the save actually wrote.
  auto documents = [&] {
    TDruckJob back;
    EXPECT_TRUE(back.LoadFromFile(name));
    return back.AnzahlDokumente();
  };
  TDruckDocument doc;
  AddDocuments(doc.DruckJob(), {1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a newly written one-document file; writing a file that does not exist
    // asks nothing.
    QFile::remove(file);
    fIO.Clear();
    doc.SaveToFile(file);  // a new file: nothing to ask
    EXPECT_TRUE(fIO.messages.empty());
    ASSERT_EQ(documents(), 1);

    fIO.answers = c.answers;
    doc.SaveToFile(file);
    ASSERT_EQ(fIO.messages.size(), c.asked.size());
    for (size_t i = 0; i < c.asked.size(); ++i) {
      EXPECT_EQ(fIO.messages[i].text, c.asked[i].text) << i;
      EXPECT_EQ(fIO.messages[i].type, c.asked[i].type) << i;
      // Buttons are compared only for confirmations; the error box in the "neither" case is
      // checked by text and type alone.
      if (c.asked[i].type == MsgType::Confirmation) EXPECT_EQ(fIO.messages[i].buttons, c.asked[i].buttons) << i;
    }
    EXPECT_EQ(documents(), c.documents);
  }
}

TEST_F(DocumentTest, TheJobsNotesAreShownAsTheyArise) {
  TDruckDocument doc;
  AddDocuments(doc.DruckJob(), {1});
  // copying the whole job is not offered by the job: said in an error box
  doc.CopyToClipBoard();
  ASSERT_EQ(fIO.messages.size(), 1u);
  EXPECT_EQ(fIO.messages[0].type, MsgType::Error);
  EXPECT_EQ(fIO.messages[0].text, "Sorry, von dieser Version nicht unterstützt!");

  // a page that refers to a form its body does not hold
  fIO.Clear();
  TDruckJob job;
  AddDocuments(job, {2});
  // Page 2 names form 5, which the job does not contain. Loading reports this as one error box,
  // and both pages are still loaded.
  job.Pages(1)->SetFormularNr(5);
  TDruckDocument shown;
  TJobNotes elsewhere;  // an outer collector: the document shows its notes itself
  shown.LoadFromStream(StreamOf(JobBytes(job)));
  EXPECT_TRUE(elsewhere.Empty());
  ASSERT_EQ(fIO.messages.size(), 1u);
  EXPECT_EQ(fIO.messages[0].type, MsgType::Error);
  EXPECT_EQ(fIO.messages[0].text, "Internes Formular Nr.: 5 konnte nicht gefunden werden!");
  EXPECT_EQ(shown.PagesCount(), 2);
}

// ------------------------------------------------------------------ clipboard

TEST_F(DocumentTest, ADocumentTravelsOverThePrivateClipboard) {
  // The source holds "Quelle" documents of 1 and 2 pages, and document 2 is copied. The pasted
  // pages keep their names, so the target's second page, the first page of the pasted document, is
  // named "Quelle 2". Pasting appends 2 pages to the 1 already there, making 3, and emits
  // `contentChanged` once.
  TDruckDocument from;
  AddDocuments(from.DruckJob(), {1, 2}, "Quelle");
  from.CopyDocumentToClipBoard(2);
  TDruckDocument to;
  AddDocuments(to.DruckJob(), {1}, "Ziel");
  ASSERT_TRUE(to.CanPasteFromClipBoard());
  QSignalSpy changed(&to, &TDruckDocument::contentChanged);
  to.PasteFromClipBoard();
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(to.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(to.PagesCount(), 3);
  EXPECT_EQ(to.DruckJob().Pages(1)->PageNameView(), "Quelle 2");
}

// ------------------------------------------------------------------ busy rules

TEST_F(DocumentTest, ABusyJobIsNeitherFreedNorReplaced) {
  // The file, the clipboard content and the stream body are all prepared before the job is marked
  // busy. That way each operation below has valid input and can only be refused because the job is
  // busy.
  const QString file = MakeFile(QStringLiteral("neu.bwa"), {4});
  TDruckDocument from;
  AddDocuments(from.DruckJob(), {1});
  from.CopyDocumentToClipBoard(1);
  TDruckDocument doc;
  AddDocuments(doc.DruckJob(), {2});
  TMemoryStream body;
  from.SaveDocumentToStream(body, 1);
  doc.BeginJobBusy();
  int runs = 0;
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"Clear", [&] { doc.Clear(); }},
      {"LoadFromStream", [&] { doc.LoadFromStream(StreamOf(ReadAll(file))); }},
      {"LoadFromFile", [&] { doc.LoadFromFile(file); }},
      {"OpenFile", [&] { doc.OpenFile(file); }},
      {"AddDocumentsFromStream", [&] { body.SetPosition(0), doc.AddDocumentsFromStream(body); }},
      {"PasteFromClipBoard", [&] { doc.PasteFromClipBoard(); }},
      {"Print", [&] { doc.Print(1, [&](TDruckJob&, int) { ++runs; }); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const EKespError& e) {
      EXPECT_STREQ(e.what(), kBusyText);
    }
    // After every refusal the job still has its two pages, so nothing was cleared, replaced or
    // added.
    EXPECT_EQ(doc.PagesCount(), 2);
  }
  // The print runner is never reached while the job is busy.
  EXPECT_EQ(runs, 0);
  // saving only reads the job: allowed
  doc.SaveToFile(Path(QStringLiteral("waehrenddessen.bwa")));
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("waehrenddessen.bwa"))));
  // Once `EndJobBusy` is called, the same `Clear` that was refused before now empties the job.
  doc.EndJobBusy();
  EXPECT_FALSE(doc.JobBusy());
  doc.Clear();
  EXPECT_EQ(doc.PagesCount(), 0);
}

TEST_F(DocumentTest, ALoadKeepsTheJobBusyUntilItEnds) {
  TDruckDocument doc;
  const QString file = MakeFile(QStringLiteral("lang.bwa"), {3, 3});
  int during = 0;
  std::string refused;
  // the job's own handler at the end of reading the file
  doc.DruckJob().OnLoadFromFile = [&](TDruckJob&) {
    ++during;
    EXPECT_TRUE(doc.JobBusy());
    // what a click in a nested event loop would do
    try {
      doc.Clear();
    } catch (const EKespError& e) {
      refused = e.what();
    }
  };
  ASSERT_TRUE(doc.LoadFromFile(file));
  EXPECT_EQ(during, 1);
  EXPECT_EQ(refused, kBusyText);
  EXPECT_FALSE(doc.JobBusy());
  EXPECT_EQ(doc.PagesCount(), 6);
}

TEST_F(DocumentTest, APrintRunHasTheJobBusyAndEndsEvenByAnError) {
  TDruckDocument doc;
  std::vector<std::string> steps;
  doc.OnBeforePrint = [&](TDruckJob&) { steps.push_back("before"); };
  doc.OnAfterPrint = [&](TDruckJob&, bool closeMessage) {
    steps.push_back(closeMessage ? "after+close" : "after");
  };
  // nothing to print: the runner is not called
  doc.Print(1, [&](TDruckJob&, int) { steps.push_back("run"); });
  EXPECT_TRUE(steps.empty());

  AddDocuments(doc.DruckJob(), {2});
  // The runner receives the document's own job and the requested mode, and runs between the before
  // and after hooks. The after hook gets `closeMessage` as false here.
  doc.Print(2, [&](TDruckJob& job, int mode) {
    EXPECT_EQ(&job, &doc.DruckJob());
    EXPECT_TRUE(doc.JobBusy());
    EXPECT_THROW(doc.Clear(), EKespError);
    steps.push_back("run " + std::to_string(mode));
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"before", "run 2", "after"}));
  EXPECT_FALSE(doc.JobBusy());

  steps.clear();
  // When the runner throws, the exception reaches the caller, the after hook is skipped, and the
  // busy flag is still cleared.
  EXPECT_THROW(doc.Print(1, [](TDruckJob&, int) { throw EKespError("Drucker nicht erreichbar"); }), EKespError);
  EXPECT_EQ(steps, (std::vector<std::string>{"before"}));
  EXPECT_FALSE(doc.JobBusy());

  // the document's own runner, when none is handed in
  EXPECT_FALSE(doc.HasPrintRunner());
  int own = 0;
  // When `Print` is given only a mode, the runner set on the document runs with that mode.
  doc.SetPrintRunner([&](TDruckJob&, int mode) { own = mode; });
  doc.Print(3);
  EXPECT_EQ(own, 3);
}

// ------------------------------------------------------------------ workstation

TEST_F(DocumentTest, TheWorkstationGetsTheWholeJob) {
  TDruckDocument doc;
  AddDocuments(doc.DruckJob(), {1, 2});
  // With no bridge set, `SendToWorkstation` returns without doing anything.
  doc.SendToWorkstation(3);  // without a bridge: nothing happens
  std::string got;
  QString clientName;
  int gotMode = -1;
  // The bridge is set through a static function, so it stays in place beyond this document. The
  // bridge reads the whole stream from its start.
  TDruckDocument::SetWorkstationBridge([&](TStream& s, const QString& name, int mode) {
    s.SetPosition(0);
    got.resize(static_cast<size_t>(s.Size()));
    s.Read(got.data(), s.Size());
    clientName = name;
    gotMode = mode;
  });
  // The destructor removes the bridge even when an assertion below leaves the test early, so later
  // tests start without one.
  struct TReset {
    ~TReset() { TDruckDocument::SetWorkstationBridge({}); }
  } reset;
  ASSERT_TRUE(TDruckDocument::HasWorkstationBridge());
  doc.SendToWorkstation(3);
  // Mode 3 hands over the name "%TEMP%.bwa" and mode 0 the name "*.bwa". The bytes received load
  // back as the full job of 2 documents and 3 pages.
  EXPECT_EQ(clientName, QStringLiteral("%TEMP%.bwa"));
  EXPECT_EQ(gotMode, 3);
  TDruckDocument back;
  back.LoadFromStream(StreamOf(got));
  EXPECT_EQ(back.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(back.PagesCount(), 3);
  doc.SendToWorkstation(0);
  EXPECT_EQ(clientName, QStringLiteral("*.bwa"));
}

}  // namespace
}  // namespace kesp::test
