// bwatool sheets: the numbering of a saved print file, as text and as JSON.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/tempfile.h"
#include "printjob/druckjob.h"
#include "tests/printing/cups_fixture.h"
#include "tests/support/toolrun.h"

namespace kesp {
namespace {

using test::ToolRun;

// Runs the bwatool binary at BWATOOL_PATH with a limit of 60000. The result carries the exit code,
// stdout and stderr.
ToolRun Tool(const QStringList& args) { return test::RunTool(BWATOOL_PATH, args, 60000); }

// Two documents: "Rechnung" with duplex from page 1 (3 pages), "Beilage"
// from tray 2 (2 pages). Sequences for two drivers.
std::string SaveSample() {
  TDruckJob job;
  const struct {
    int docPage;
    const char* bin;
  } pages[] = {{1, "Duplex"}, {2, ""}, {3, ""}, {1, "F\xE4" "cher 2"}, {2, ""}};
  for (const auto& p : pages)
    job.NewPage(p.docPage, -1, p.docPage == 1 ? "Dok" : "", false)->PageBins().SEQUENZNAME = p.bin;
  // "HP LaserJet" gets both a duplex and a tray sequence, while the raw driver gets only "Duplex".
  // The tool uses the first driver of the file unless told otherwise.
  auto& t = job.EnsurePrinterDeviceSequenzes();
  t.Add("HP LaserJet", "Duplex", "#027&l1S");
  t.Add("HP LaserJet", "F\xE4" "cher 2", "#027&l4H");
  t.Add("Local Raw Printer", "Duplex", "#027&l0S");
  const std::string file = MakeTempFile(".bwa");
  std::remove(file.c_str());  // a new file, nothing to append to
  job.SaveToFile(file);
  return file;
}

TEST(BwatoolSheets, JsonPerPage) {
  const std::string file = SaveSample();
  const ToolRun r = Tool({"sheets", QString::fromStdString(file), "--json"});
  std::remove(file.c_str());
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(o["driver"].toString(), "HP LaserJet");
  // The HP "Duplex" sequence on page 1 turns duplex on, so Rechnung pages 1 and 2 share sheet 1
  // (front, back) and page 3 is the front of sheet 2. Beilage starts afresh with duplex off, so
  // its two pages are fronts of sheets 1 and 2, which are job sheets 3 and 4. That makes 4 in
  // total.
  EXPECT_EQ(o["sheets"].toInt(), 4);
  const QJsonArray pages = o["pages"].toArray();
  ASSERT_EQ(pages.size(), 5);
  struct Row {
    int doc, sheet;
    bool front;
    int jobSheet, left;
    bool tray;
  } rows[] = {{1, 1, true, 1, 4, false}, {1, 1, false, 1, 4, false}, {1, 2, true, 2, 3, false},
              {2, 1, true, 3, 2, true},  {2, 2, true, 4, 1, false}};
  for (int i = 0; i < 5; ++i) {
    const QJsonObject p = pages[i].toObject();
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(p["page"].toInt(), i + 1);
    EXPECT_EQ(p["document"].toInt(), rows[i].doc);
    EXPECT_EQ(p["sheet"].toInt(), rows[i].sheet);
    EXPECT_EQ(p["front"].toBool(), rows[i].front);
    EXPECT_EQ(p["jobSheet"].toInt(), rows[i].jobSheet);
    // jobSheetsLeft is the total minus the job sheet plus one: job sheets 1, 1, 2, 3, 4 give 4, 4,
    // 3, 2, 1.
    EXPECT_EQ(p["jobSheetsLeft"].toInt(), rows[i].left);
    EXPECT_EQ(p["trayChange"].toBool(), rows[i].tray);
  }
  // duplex is true where a sequence turns it on, and null where the page's sequence says nothing
  // about duplex.
  EXPECT_EQ(pages[0].toObject()["duplex"], QJsonValue(true));
  EXPECT_TRUE(pages[1].toObject()["duplex"].isNull());
  // The bin name, stored as code page 1252, comes out of the tool as UTF-8.
  EXPECT_EQ(pages[3].toObject()["bin"].toString(), QString::fromUtf8("Fächer 2"));
  EXPECT_EQ(pages[3].toObject()["sequence"].toString(), "#027&l4H");
}

TEST(BwatoolSheets, TextAndDriverChoice) {
  const std::string file = SaveSample();
  const QString f = QString::fromStdString(file);
  ToolRun r = Tool({"sheets", f});
  ASSERT_EQ(r.code, 0) << r.err;
  // Without --treiber or --drucker, the text names the first driver of the file and says that it
  // did so.
  EXPECT_NE(r.out.find("Treiber:  HP LaserJet (erster Treiber der Datei)"), std::string::npos);
  EXPECT_NE(r.out.find("Blätter:  4 in 2 Dokumenten, 5 Seiten"), std::string::npos);
  EXPECT_NE(r.out.find("hinten"), std::string::npos);
  EXPECT_NE(r.out.find("Fächer 2"), std::string::npos);
  // A driver without these sequences: every page a sheet.
  r = Tool({"sheets", f, "--treiber", "Unbekannt", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["sheets"].toInt(),
            5);
  // Usage errors.
  EXPECT_EQ(Tool({"sheets"}).code, 1);
  EXPECT_EQ(Tool({"sheets", f, "--treiber", "A", "--drucker", "B"}).code, 1);
  EXPECT_EQ(Tool({"sheets", f, "--unbekannt"}).code, 1);
  // A damaged file.
  const std::string bad = MakeTempFile(".bwa");
  {
    FILE* out = std::fopen(bad.c_str(), "wb");
    std::fputs("keine Druckdatei", out);
    std::fclose(out);
  }
  r = Tool({"sheets", QString::fromStdString(bad)});
  EXPECT_EQ(r.code, 2);
  std::remove(bad.c_str());
  std::remove(file.c_str());
}

// The driver of a real queue: a raw queue is "Local Raw Printer", whose
// sequence here switches duplex off (every page a sheet).
TEST(BwatoolSheets, DriverOfAPrinterQueue) {
  // EnsureCupsd returns an empty string when cupsd is usable; otherwise it returns the reason,
  // which becomes the skip message.
  const std::string why = test::EnsureCupsd();
  if (!why.empty()) GTEST_SKIP() << why;
  test::TJetDirectListener l;
  test::TCupsTestQueue raw(test::TCupsTestQueue::Raw, "ksheets", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  const std::string file = SaveSample();
  ToolRun r = Tool({"sheets", QString::fromStdString(file), "--drucker",
                    QString::fromStdString(raw.Name()), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  // With --drucker the driver comes from the queue. The raw driver's "Duplex" sequence switches
  // duplex off, so page 1 reports false and all 5 pages are sheets.
  EXPECT_EQ(o["driver"].toString(), "Local Raw Printer");
  EXPECT_EQ(o["sheets"].toInt(), 5);
  EXPECT_EQ(o["pages"].toArray()[0].toObject()["duplex"], QJsonValue(false));
  // An unknown queue is a usage error (1), with "nicht gefunden" on stderr.
  r = Tool({"sheets", QString::fromStdString(file), "--drucker", "gibt-es-nicht-4711"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nicht gefunden"), std::string::npos) << r.err;
  std::remove(file.c_str());
}

}  // namespace
}  // namespace kesp
