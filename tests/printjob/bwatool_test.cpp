/*
 * Runs the bwatool binary as a child process on temporary .bwa files and checks its exit code,
 * stdout and stderr. Jobs are built in-process with TDruckJob, saved to files, and passed to the
 * dump, info, merge, extract and recompress commands. Results are checked either by parsing the
 * JSON output or by loading the written file back. The tests expect exit code 0 on success, 1 for
 * bad arguments or a file that cannot be opened, and 2 for damaged input. TempFiles owns every
 * path a test creates, including output paths the tool writes to.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/tempfile.h"
#include "common/userio.h"
#include "test_support.h"
#include "tests/support/toolrun.h"

using namespace kesp;
using namespace kesp::test;

namespace {

using test::ToolRun;

// Runs the binary at BWATOOL_PATH with args, passing 60000 as RunTool's limit.
ToolRun Tool(const QStringList& args) { return test::RunTool(BWATOOL_PATH, args, 60000); }

class TempFiles {
 public:
  // With empty bytes nothing is written, so the path comes back as MakeTempFile left it. The
  // merge, extract and recompress outputs use such paths.
  std::string Make(const std::string& bytes = {}) {
    std::string n = MakeTempFile(".bwa");
    if (!bytes.empty()) TMemoryStream(bytes).SaveToFile(n);
    names.push_back(n);
    return n;
  }
  // Deletes every path handed out by Make when the object goes out of scope; the results of
  // std::remove are not checked.
  ~TempFiles() {
    for (auto& n : names) std::remove(n.c_str());
  }
  std::vector<std::string> names;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Builds a job with one form and a first page that carries every component kind, a form layer, a
// debitor and a date. It adds a second, empty page and one printer sequence entry, then returns
// the saved bytes.
std::string FullJob() {
  TDruckJob job;
  // The hook answers false on every save of this job.
  job.DocumentSaveExternalsAsInternalBitmaps = [](TDruckJob&, bool& v) { v = false; };
  int f = job.NewFormular(-1);
  job.Formular(f)->Add(std::make_unique<TTextOutComponent>(job.Formular(f), 1, 1, "Formular"));
  // The page name ends in the single byte 0xE4. The dump must show it as UTF-8 "Alles ä", as
  // checked further down.
  TPage* p = job.NewPage(1, f, "Alles \xE4", false);
  AddAllKinds(job, *p);
  p->AddFormularLayer(0);
  p->SetOwnDebitor(42);
  p->SetOwnDatum(45000);
  job.NewPage(2, -1, "", false);
  job.EnsurePrinterDeviceSequenzes().Add("HP", "Schacht 1", "#027&l1H");
  return SaveJob(job);
}

// Positions of the keys in the text must increase.
void ExpectKeyOrder(const std::string& text, size_t from, const std::vector<std::string>& keys) {
  // Each key is searched from the previous key's position, so the keys must appear in the given
  // order after from. The position is not advanced past a match, so a key listed twice in a row
  // can match the same spot.
  size_t at = from;
  for (const auto& k : keys) {
    size_t next = text.find("\"" + k + "\":", at);
    ASSERT_NE(next, std::string::npos) << k;
    at = next;
  }
}

}  // namespace

TEST(Bwatool, DumpWritesTheJsonContract) {
  GlobalsGuard globals;
  TempFiles files;
  std::string file = files.Make(FullJob());
  ToolRun r = Tool({"dump", Q(file)});
  ASSERT_EQ(r.code, 0) << r.err;
  QJsonParseError err;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
  ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
  QJsonObject root = doc.object();
  // Key order is checked on the raw text because QJsonObject keeps its keys sorted, which would
  // hide the order the tool wrote.
  ExpectKeyOrder(r.out, 0, {"version", "pages", "forms", "sharedPictures", "sequences"});
  EXPECT_EQ(root["version"].toInt(), 19);
  QJsonArray pages = root["pages"].toArray();
  ASSERT_EQ(pages.size(), 2);
  QJsonObject p = pages[0].toObject();
  // The search starts at "pages", so these keys are matched within the first page object.
  ExpectKeyOrder(r.out, r.out.find("\"pages\""),
                 {"seite", "documentSeite", "group", "name", "formularNr", "formularDoPrint", "isFormular",
                  "trayName", "portrait", "docWatermark", "pageWatermark", "margins", "debitor", "datum",
                  "gesamtPages", "layers", "paper", "components"});
  EXPECT_EQ(p["name"].toString(), QString::fromUtf8("Alles ä"));
  EXPECT_EQ(p["debitor"].toInt(), 42);
  EXPECT_EQ(p["datum"].toInt(), 45000);
  EXPECT_EQ(p["gesamtPages"].toInt(), 2);
  EXPECT_EQ(p["layers"].toArray().size(), 1);
  EXPECT_EQ(p["margins"].toArray().size(), 4);
  EXPECT_EQ(p["paper"].toObject()["format"].toInt(), 9);
  EXPECT_TRUE(p["portrait"].toBool());

  // Every kind with its names.
  std::map<int, QStringList> names = {
      {100, {"x", "y", "text"}},
      {110, {"x", "y", "text", "width", "align"}},
      {101, {"height", "bold", "italic", "underline", "color"}},
      {102, {"fontName"}},
      {200, {"left", "top", "width", "height", "bytes"}},
      {203, {"left", "top", "width", "height", "bytes"}},
      {204, {"left", "top", "width", "height", "bytes"}},
      {205, {"left", "top", "width", "height", "bytes", "class"}},
      {201, {"bitmapPtr", "left", "top", "width", "height"}},
      {202, {"left", "top", "width", "height", "baseKey", "subKeyForSave"}},
      {210, {"left", "top", "width", "height", "color", "transparent"}},
      {211, {"left", "top", "width", "height", "color", "penStyle"}},
      {212, {"relativ", "left", "top", "width", "height", "brushColor", "brushStyle", "pens", "roundState",
             "roundx", "roundy"}},
      {213, {"barcodeType", "left", "top", "width", "height", "color", "backColor", "grad", "text",
             "demoText", "drawText", "checkSum", "fontName", "fontSize"}},
      {214, {}},
      {215, {"name", "dataLength"}},
  };
  QJsonArray comps = p["components"].toArray();
  // 16 entries, one per kind, the same number of kinds as in the names map.
  ASSERT_EQ(comps.size(), 16);
  std::set<int> seen;
  for (const auto& v : comps) {
    QJsonObject c = v.toObject();
    int type = c["type"].toInt();
    seen.insert(type);
    // Each component must have exactly "type" plus its kind's names, no more and no fewer,
    // compared as sorted lists.
    QStringList expected = QStringList{"type"} + names.at(type);
    QStringList keys = c.keys();
    expected.sort();
    keys.sort();
    EXPECT_EQ(keys, expected) << type;
  }
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(comps[0].toObject()["text"].toString(), QString::fromUtf8("Rechnung Nr. 4711 Überweisung"));
  EXPECT_EQ(comps[4].toObject()["bytes"].toInt(), static_cast<int>(Fixture("logo24.bmp").size()));
  QJsonArray pens = comps[12].toObject()["pens"].toArray();
  ASSERT_EQ(pens.size(), 4);
  EXPECT_EQ(pens[1].toObject()["width"].toInt(), 2);
  EXPECT_EQ(comps[13].toObject()["grad"].toDouble(), 90.5);
  EXPECT_EQ(comps[15].toObject()["dataLength"].toInt(), 7);

  QJsonArray forms = root["forms"].toArray();
  ASSERT_EQ(forms.size(), 1);
  EXPECT_TRUE(forms[0].toObject()["isFormular"].toBool());
  QJsonArray pics = root["sharedPictures"].toArray();
  ASSERT_EQ(pics.size(), 1);
  EXPECT_EQ(pics[0].toObject()["class"].toString(), "TJPEGImage");
  EXPECT_EQ(pics[0].toObject()["bytes"].toInt(), static_cast<int>(Fixture("logo.jpg").size()));
  QJsonObject seq = root["sequences"].toObject();
  EXPECT_EQ(seq["drivers"].toArray()[0].toString(), "HP");
  EXPECT_EQ(seq["entries"].toArray()[0].toObject()["text"].toString(), "#027&l1H");
  EXPECT_EQ(seq["entries"].toArray()[0].toObject()["key"].toInt(), 0);

  // A job without printer sequences must dump "sequences" as JSON null.
  TDruckJob none;
  BuildDocuments(none, {1});
  ToolRun r2 = Tool({"dump", Q(files.Make(SaveJob(none)))});
  ASSERT_EQ(r2.code, 0);
  EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(r2.out)).object()["sequences"].isNull());
}

TEST(Bwatool, InfoMergeExtractRecompress) {
  GlobalsGuard globals;
  TempFiles files;
  TDruckJob a, b, c;
  // f1 gets two bodies: a's two documents saved, then b's one document appended. f2 gets only the
  // bare body of c's document.
  BuildDocuments(a, {1, 2});
  BuildDocuments(b, {3});
  BuildDocuments(c, {1});
  TMemoryStream twoBodies;
  a.SaveToStream(twoBodies);
  b.AppendToStream(twoBodies);
  TMemoryStream bare;
  c.SaveDocumentToStream(bare, 1);
  std::string f1 = files.Make(std::string(twoBodies.View()));
  std::string f2 = files.Make(std::string(bare.View()));

  ToolRun info = Tool({"info", Q(f1)});
  ASSERT_EQ(info.code, 0) << info.err;
  // The counts add up across both bodies of f1: three documents and six pages.
  EXPECT_NE(info.out.find("Container, Formatversion 19, 2 Körper"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Dokumente:          3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Seiten:             6"), std::string::npos) << info.out;

  std::string merged = files.Make();
  ToolRun m = Tool({"merge", Q(merged), Q(f1), Q(f2)});
  ASSERT_EQ(m.code, 0) << m.err;
  TMemoryStream ms;
  ms.LoadFromFile(merged);
  TPrintFileInfo mi = AnalyzePrintFile(ms);
  ASSERT_EQ(mi.bodies.size(), 3u);
  std::string mergedBytes(ms.View());
  // The third body of the merged file, read from its offset to the end, must be byte for byte the
  // bare body of f2.
  EXPECT_EQ(mergedBytes.substr(static_cast<size_t>(mi.bodies[2].offset)), std::string(bare.View()));
  TDruckJob back;
  ASSERT_TRUE(back.LoadFromFile(merged));
  // 7 pages are f1's 6 plus f2's 1, and 4 documents are 3 plus 1.
  EXPECT_EQ(back.Count(), 7);
  EXPECT_EQ(back.AnzahlDokumente(), 4);

  std::string doc = files.Make();
  ToolRun e = Tool({"extract", Q(merged), "2", Q(doc)});
  ASSERT_EQ(e.code, 0) << e.err;
  TDruckJob one;
  ASSERT_TRUE(one.LoadFromFile(doc));
  EXPECT_EQ(one.Count(), 2);
  EXPECT_EQ(one.Pages(0)->PageName(), "Dokument 2");
  // Document 9 does not exist and "x" is not a number; both must fail with exit code 1.
  EXPECT_EQ(Tool({"extract", Q(merged), "9", Q(doc)}).code, 1);
  EXPECT_EQ(Tool({"extract", Q(merged), "x", Q(doc)}).code, 1);

  std::string re = files.Make();
  ToolRun rc = Tool({"recompress", Q(merged), Q(re)});
  ASSERT_EQ(rc.code, 0) << rc.err;
  TDruckJob again;
  ASSERT_TRUE(again.LoadFromFile(re));
  EXPECT_EQ(again.Count(), 7);
  TMemoryStream res;
  res.LoadFromFile(re);
  // Recompress puts all 7 pages into a single body.
  EXPECT_EQ(AnalyzePrintFile(res).bodies.size(), 1u);
}

TEST(Bwatool, DamagedFilesGiveExitCode2AndAGermanMessage) {
  GlobalsGuard globals;
  TempFiles files;
  std::string good = FullJob();
  std::string plain = PlainBodyOf(good);
  std::string brokenPicture = plain;
  // Overwriting the first byte of this sequence in the uncompressed body damages the embedded
  // picture while the container around it stays intact.
  size_t jfif = brokenPicture.find("\xFF\xD8\xFF");
  ASSERT_NE(jfif, std::string::npos);
  brokenPicture[jfif] = 'X';
  // The damaged inputs are: a file cut in half, 5000 filler bytes, a short string, a container
  // whose picture is broken, and a container whose body is cut to a third.
  std::vector<std::string> damaged = {
      good.substr(0, good.size() / 2),
      std::string(5000, '\x42'),
      "\x05QRMDJ",
      Container({ZCompress(brokenPicture)}),
      Container({ZCompress(plain.substr(0, plain.size() / 3))}),
  };
  for (const auto& bytes : damaged) {
    std::string f = files.Make(bytes);
    for (const char* cmd : {"dump", "info", "recompress"}) {
      QStringList args{cmd, Q(f)};
      // recompress needs an output path, so the input's name with ".out" appended is passed.
      if (std::string(cmd) == "recompress") args << Q(f + ".out");
      ToolRun r = Tool(args);
      EXPECT_EQ(r.code, 2) << cmd << " " << r.err;
      EXPECT_NE(r.err.find("ist beschädigt oder keine Druckdatei"), std::string::npos) << r.err;
      // Only info may have printed part of its report before it hit the damage.
      EXPECT_TRUE(r.out.empty() || std::string(cmd) == "info") << r.out;
    }
  }
  // An input that cannot be opened, an unknown command, and merge given only a target all exit
  // with code 1.
  ToolRun missing = Tool({"info", "/nonexistent/datei.bwa"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("kann nicht geöffnet werden"), std::string::npos);
  EXPECT_EQ(Tool({"gibtsnicht"}).code, 1);
  EXPECT_EQ(Tool({"merge", "nur-ziel"}).code, 1);
}
