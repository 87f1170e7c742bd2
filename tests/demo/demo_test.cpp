// The demo documents: determinism, what they contain, save/load and drawing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>

#include "common/cp1252.h"
#include "pagebuild/jobbuilder.h"
#include "printjob/components_barcode.h"
#include "printjob/components_picture.h"
#include "printjob/components_text.h"
#include "demo/demoassets.h"
#include "demo/demogenerator.h"
#include "demo/demorandom.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "render/canvas/backends.h"
#include "render/page/pagedraw.h"
#include "render/page/renderhooks.h"

namespace kesp {
namespace {

// Creates one QGuiApplication per process on demand, on the offscreen platform unless
// QT_QPA_PLATFORM is already set; argc and argv are static because the application keeps referring
// to them, and it is never deleted.
void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_demo";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

class DemoTest : public ::testing::Test {
 protected:
  // Each test gets the GUI application, the render hooks and the default rand rect, so a change to
  // the current rand rect in one test does not reach the next.
  void SetUp() override {
    EnsureGuiApp();
    InstallRenderHooks();
    SetCurrentRandRect(kDefaultRandRect);
  }
};

// The saved bytes of a job, used to compare two jobs byte for byte and to load a copy.
std::string Saved(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

// ------------------------------------------------------------------ randomness and data

TEST(DemoRandom, SameNumbersOnEveryPlatform) {
  // mt19937 is fixed by the standard; seeding and distributions are our own
  TDemoRandom r(1, 2);
  EXPECT_EQ(r.Next(), 2761801343u);
  EXPECT_EQ(r.Next(), 3914604560u);
  EXPECT_EQ(r.Next(), 3559909142u);
  TDemoRandom q(42, 7);
  std::vector<int> dice;
  // Uniform(1, 6) includes both ends; the five expected throws pin the distribution code as well
  // as the generator.
  for (int i = 0; i < 5; ++i) dice.push_back(q.Uniform(1, 6));
  EXPECT_EQ(dice, (std::vector<int>{6, 2, 1, 6, 6}));
}

TEST(DemoRandom, UniformCoversTheRangeAndWeightsAreHonoured) {
  TDemoRandom r(5, 5);
  std::map<int, int> seen;
  // 6000 draws over the six values -2..3 give about 1000 each, within 150.
  for (int i = 0; i < 6000; ++i) ++seen[r.Uniform(-2, 3)];
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen.begin()->first, -2);
  EXPECT_EQ(seen.rbegin()->first, 3);
  for (auto [v, n] : seen) EXPECT_NEAR(n, 1000, 150) << v;
  // A range of a single value always returns that value.
  EXPECT_EQ(r.Uniform(7, 7), 7);
  std::vector<int> counts(3);
  // Weights 1, 0 and 3: index 1 is never drawn and index 2 takes 3 of 4 parts, about 3000 of the
  // 4000 draws.
  for (int i = 0; i < 4000; ++i) ++counts[r.Weighted({1, 0, 3})];
  EXPECT_EQ(counts[1], 0);
  EXPECT_NEAR(counts[2], 3000, 150);
}

TEST(DemoData, DatesAmountsAndAddresses) {
  // Day numbers map to day.month.year text, including a leap day.
  EXPECT_EQ(DemoDateText(44927), "01.01.2023");
  EXPECT_EQ(DemoDateText(45351), "29.02.2024");
  EXPECT_EQ(DemoDateText(2), "01.01.1900");
  // Amounts are in hundredths: 123456 shows as 1.234,56 and 5 as 0,05, with a dot between
  // thousands and a comma before the cents.
  EXPECT_EQ(DemoAmount(123456), "1.234,56");
  EXPECT_EQ(DemoAmount(5), "0,05");
  EXPECT_EQ(DemoAmount(-100000000), "-1.000.000,00");
  std::set<std::string> anreden;
  bool suffix = false, range = false;
  // 300 customers from one seed: each keeps its number, has four address lines and a plz of five
  // characters; across them all four anreden, letter suffixes and ranges of house numbers appear.
  for (int k = kDemoFirstCustomer; k < kDemoFirstCustomer + 300; ++k) {
    const TDemoCustomer c = DemoCustomer(9, k);
    EXPECT_EQ(c.kundennummer, k);
    anreden.insert(c.anrede);
    EXPECT_EQ(c.AddressLines().size(), 4u);
    EXPECT_EQ(c.plz.size(), 5u);
    suffix |= c.hausnummer.back() >= 'a' && c.hausnummer.back() <= 'd';
    range |= c.hausnummer.find('-') != std::string::npos;
  }
  EXPECT_EQ(anreden, (std::set<std::string>{"Eheleute", "Firma", "Frau", "Herrn"}));
  EXPECT_TRUE(suffix);
  EXPECT_TRUE(range);
  // The same seed and customer number give the same address each time.
  EXPECT_EQ(DemoCustomer(9, 10050).AddressLines(), DemoCustomer(9, 10050).AddressLines());
}

TEST(DemoData, DocumentInfoFollowsTheOptions) {
  TDemoOptions o;
  o.customerCount = 3;
  o.firstDay = 45000;
  o.dayCount = 10;
  o.maxPages = 2;
  std::set<int> customers;
  for (int i = 0; i < 200; ++i) {
    // inckey counts from 1, the day lies in [firstDay, firstDay + dayCount) and the page target in
    // 1..maxPages; across 200 documents all three customers are drawn.
    const TDemoDocumentInfo d = DemoDocumentInfo(11, i, o);
    EXPECT_EQ(d.inckey, i + 1);
    EXPECT_GE(d.datum, 45000);
    EXPECT_LT(d.datum, 45010);
    EXPECT_GE(d.targetPages, 1);
    EXPECT_LE(d.targetPages, 2);
    customers.insert(d.customer.kundennummer);
  }
  EXPECT_EQ(customers, (std::set<int>{10001, 10002, 10003}));
}

// ------------------------------------------------------------------ documents

TEST_F(DemoTest, SameSeedSameDocumentsOtherSeedOthers) {
  // GenerateDemoDocument takes a seed and a document index; the same pair repeats the bytes, and
  // changing either one changes them.
  const std::string a = GenerateDemoDocument(3, 17);
  EXPECT_EQ(GenerateDemoDocument(3, 17), a);
  EXPECT_NE(GenerateDemoDocument(4, 17), a);
  EXPECT_NE(GenerateDemoDocument(3, 18), a);
  TDruckJob j1, j2;
  GenerateDemoJob(j1, 3, 25);
  GenerateDemoJob(j2, 3, 25);
  EXPECT_EQ(Saved(j1), Saved(j2));
  // a document is the same whether built alone or inside a job
  TDruckJob alone;
  // Document index 5 built alone is compared with the sixth document of the job with the same
  // seed, hence the check for at least six documents.
  alone.LoadFromStream(std::make_unique<TMemoryStream>(GenerateDemoDocument(3, 5)), true);
  ASSERT_GE(j1.AnzahlDokumente(), 6);
  TPage* inJob = j1.GroupList()[5];
  EXPECT_EQ(alone.Pages(0)->PageName(), inJob->PageName());
  EXPECT_EQ(alone.Pages(0)->OwnGesamtPages(), inJob->OwnGesamtPages());
  EXPECT_EQ(alone.Pages(0)->Count(), inJob->Count());
}

TEST_F(DemoTest, ArchiveBlobCarriesTheDocumentsData) {
  TDemoOptions o;
  // Documents are built one at a time from their info, so each loads as a job of one document.
  o.embedOutsidePictures = false;
  for (int i = 0; i < 12; ++i) {
    const TDemoDocumentInfo info = DemoDocumentInfo(21, i, o);
    TDruckJob job;
    job.LoadFromStream(std::make_unique<TMemoryStream>(GenerateDemoDocument(info, o)), true);
    ASSERT_EQ(job.AnzahlDokumente(), 1);
    TPage& first = *job.Pages(0);
    EXPECT_EQ(first.DocumentDatumI(), info.datum);
    // Journal documents have no debitor (-1) and are not portrait; all others carry the customer's
    // number and name, the name searched for in its Cp1252 form.
    if (info.type.kind == TDemoKind::Buchungsjournal) {
      EXPECT_EQ(first.DocumentDebitor(), -1);
      EXPECT_FALSE(first.Orientation() == TPrinterOrientation::poPortrait);
    } else {
      EXPECT_EQ(first.DocumentDebitor(), info.customer.kundennummer);
      EXPECT_NE(first.PageName().find(Utf8ToCp1252(info.customer.name)), std::string::npos);
    }
    // The first page's own page total equals the job's page count, which may exceed the target by
    // at most two.
    EXPECT_EQ(first.OwnGesamtPages(), job.Count());
    EXPECT_LE(job.Count(), info.targetPages + 2) << info.type.bezeichnung;
    // only the two logos are embedded: outside pictures stay references
    EXPECT_EQ(job.ConstGraphicList().size(), 2u);
  }
}

TEST_F(DemoTest, OutsidePicturesComeFromTheClientsPictures) {
  const auto pictures = DemoOutsidePictures();
  std::set<std::pair<int, int>> keys;
  for (const auto& p : pictures) {
    keys.insert({p.baseKey, p.subKey});
    ASSERT_GT(p.bytes.size(), 100u);
    // Each picture must start with a BMP signature at offset 0 or a JFIF marker at offset 6, as
    // JPEG files in that format do.
    const bool bmp = p.bytes.compare(0, 2, "BM") == 0;
    const bool jpeg = p.bytes.compare(6, 4, "JFIF") == 0;
    EXPECT_TRUE(bmp || jpeg) << p.baseKey;
  }
  // Base key 7001 comes in two versions, the others in one.
  EXPECT_EQ(keys, (std::set<std::pair<int, int>>{{7001, 1}, {7001, 2}, {7002, 1}, {7003, 1}}));
  // the generator asks for the newest version of a picture
  TDruckJob job;
  TDemoGenerator gen(job, 1);
  // NewPage opens the page the external bitmap is drawn on; its component is read back as item 0
  // of the page list.
  gen.Builder().NewPage(1, -1, "x", true);
  gen.Builder().DrawExternalBitmap(kDemoSealKey, 0, 0, 100, 100);
  ASSERT_EQ(job.ExternalGraphicList().Count(), 1);
  auto* c = static_cast<TLinkDrawExternalBitmap*>(job.PageList()->Items(0));
  EXPECT_EQ(c->SubKeyForSave(), 2);
  EXPECT_EQ(job.ExternalGraphicList().Items(0)->Graphic(job)->Width(), 240);
}

TEST_F(DemoTest, DocumentsCarryEverythingOperatorsSee) {
  TDruckJob job;
  // 300 documents from seed 5: the test collects what appears across all pages and requires each
  // feature at least once.
  const int pages = GenerateDemoJob(job, 5, 300);
  EXPECT_EQ(pages, job.Count());
  EXPECT_EQ(job.AnzahlDokumente(), 300);
  std::map<int, int> types;  // component type -> count
  std::set<int> pageCounts;
  std::set<std::string> trays;
  bool landscape = false, docWatermark = false, pageWatermark = false, slipLayer = false,
       placeholders = false, inlineCodes = false, justified = false, rightAligned = false;
  for (int i = 0; i < job.Count(); ++i) {
    TPage& p = *job.Pages(i);
    // Only the first page of each document counts, so pageCounts holds document lengths, here
    // ranging from 1 to 6.
    if (p.DocumentSeite() == 1) pageCounts.insert(p.OwnGesamtPages());
    landscape |= p.Landscape();
    docWatermark |= !p.OwnDokumentWatermark().empty();
    pageWatermark |= !p.PageWatermark().empty();
    slipLayer |= !p.FormularLayer().empty();
    if (!p.PageBins().SEQUENZNAME.empty()) trays.insert(p.PageBins().SEQUENZNAME);
    for (const auto& c : p.Components()) {
      ++types[c->Typ()];
      if (c->Typ() == kTypTextOut || c->Typ() == kTypTextOutFormated) {
        const auto t = static_cast<TTextOutComponent&>(*c).Text();
        placeholders |= t.find("#DOC_PAGES") != std::string_view::npos;
        inlineCodes |= t.find("<F+>") != std::string_view::npos;
      }
      if (c->Typ() == kTypTextOutFormated) {
        // Align values 3 and 2 are counted as justified and right aligned.
        justified |= static_cast<TTextOutComponentFormated&>(*c).Align() == 3;
        rightAligned |= static_cast<TTextOutComponentFormated&>(*c).Align() == 2;
      }
    }
  }
  EXPECT_EQ(*pageCounts.begin(), 1);
  EXPECT_EQ(*pageCounts.rbegin(), 6);
  // Every listed component type must occur at least once in the job.
  for (int t : {kTypTextOut, kTypFontHeight, kTypFontName, kTypTextOutFormated, kTypExternalBitmap,
                kTypMetafile, kTypSharpeRect, kTypBarCode, kTypDataContainer})
    EXPECT_GT(types[t], 0) << t;
  EXPECT_TRUE(landscape);
  EXPECT_TRUE(docWatermark);
  EXPECT_TRUE(pageWatermark);
  EXPECT_TRUE(slipLayer);
  EXPECT_TRUE(placeholders);
  EXPECT_TRUE(inlineCodes);
  EXPECT_TRUE(justified);
  EXPECT_TRUE(rightAligned);
  EXPECT_EQ(trays, (std::set<std::string>{kDemoBinLetterhead, kDemoBinPlain, kDemoBinDuplex}));

  // forms: letterhead, follow page, payment slip (shown, not printed)
  ASSERT_EQ(job.FormularCount(), 3);
  EXPECT_TRUE(job.Formular(0)->FormularDoPrint());
  EXPECT_FALSE(job.Formular(2)->FormularDoPrint());
  // The first two forms hold two bitmap links between them.
  int links = 0;
  for (const auto& c : job.Formular(0)->Components()) links += c->Typ() == kTypLinkBitmap;
  for (const auto& c : job.Formular(1)->Components()) links += c->Typ() == kTypLinkBitmap;
  EXPECT_EQ(links, 2);
  // shared logo as bitmap and as JPEG
  ASSERT_EQ(job.ConstGraphicList().size(), 2u);
  EXPECT_STREQ(job.ConstGraphicList()[0]->ClassName(), "TBitmap");
  EXPECT_STREQ(job.ConstGraphicList()[1]->ClassName(), "TJPEGImage");
  // the job's sequence table: tray and duplex sequences for two drivers
  TPrinterDeviceSequenzes* seq = job.PrinterDeviceSequenzes();
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->GetSequenz(kDemoDrivers[0], kDemoBinLetterhead), "#027&l5H");
  EXPECT_EQ(seq->GetSequenz(kDemoDrivers[0], kDemoBinDuplex), "#027&l5H#027&l1S");
  EXPECT_EQ(seq->GetSequenz(kDemoDrivers[1], kDemoBinPlain), "#027&l1H#027&l0S");
  // Six sequences match two drivers times the three trays collected above.
  EXPECT_EQ(seq->SequenceCount(), 6);
}

TEST_F(DemoTest, JournalPagesStayLandscapeAndLettersPortrait) {
  TDruckJob job;
  GenerateDemoJob(job, 5, 80);
  for (int i = 0; i < job.Count(); ++i) {
    TPage& p = *job.Pages(i);
    // A page counts as journal when its document page's name starts with Buchungsjournal; rfind at
    // position 0 tests only the start.
    const bool journal = p.DokumentPage()->PageName().rfind("Buchungsjournal", 0) == 0;
    EXPECT_EQ(p.Landscape(), journal) << i;
    // Journal pages use no form (-1); letter pages use a form index of 0 or more.
    if (journal) EXPECT_EQ(p.FormularNr(), -1);
    else EXPECT_GE(p.FormularNr(), 0);
  }
}

// ------------------------------------------------------------------ drawing

TEST_F(DemoTest, EveryPageDrawsWithoutErrors) {
  // The job is saved and loaded again, so the pages are drawn as read from the file, not as built
  // in memory.
  TDruckJob built;
  GenerateDemoJob(built, 8, 40);
  TDruckJob job;
  job.LoadFromStream(std::make_unique<TMemoryStream>(Saved(built)), false);
  ASSERT_EQ(job.Count(), built.Count());
  for (int i = 0; i < job.Count(); ++i) {
    TPage& page = *job.Pages(i);
    // At 40 dpi each page image stays small; more than 100 pixels darker than mid-gray must be
    // set, or the page counts as empty.
    TPageDrawOptions o = TPageDrawOptions::ForDpi(page, 40);
    QImage img(o.width, o.height, QImage::Format_RGB32);
    img.fill(Qt::white);
    TKImageCanvas canvas(&img, 40);
    ASSERT_NO_THROW(DrawPage(page, canvas, o)) << "page " << i + 1;
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100) << "page " << i + 1 << " looks empty";
  }
}

// ------------------------------------------------------------------ the tool

class DemoToolTest : public DemoTest {
 protected:
  // Starts bwatool, waits up to 120 s, checks the exit code with stderr as the failure text and
  // returns stdout.
  QByteArray Run(const QStringList& args, int expectedExit = 0) {
    QProcess p;
    p.start(BWATOOL_PATH, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), expectedExit) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
  }
  QString Path(const char* name) { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(DemoToolTest, GeneratedFileSurvivesSaveAndLoadUnchanged) {
  const QString a = Path("demo.bwa"), b = Path("wieder.bwa");
  // 60 documents are generated and recompressed into a second file; the dumps of both files must
  // match and exceed 100000 bytes.
  Run({"demo", "--documents", "60", "--seed", "12", "-o", a});
  Run({"recompress", a, b});
  const QByteArray before = Run({"dump", a});
  EXPECT_GT(before.size(), 100000);
  EXPECT_EQ(before, Run({"dump", b}));
  TDruckJob job;
  ASSERT_TRUE(job.LoadFromFile(a.toStdString()));
  EXPECT_EQ(job.AnzahlDokumente(), 60);
}

TEST_F(DemoToolTest, FileWithOutsidePictureReferencesSurvivesSaveAndLoad) {
  // the references stay references when the reader keeps them (bwatool
  // recompress has no picture source and would embed its placeholders)
  const QString a = Path("extern.bwa"), b = Path("extern2.bwa");
  Run({"demo", "--documents", "60", "--seed", "12", "--extern", "-o", a});
  const QByteArray before = Run({"dump", a});
  // The dump shows a reference to base key 7001, so that picture was not embedded.
  EXPECT_NE(before.indexOf("\"baseKey\": 7001"), -1);
  TDruckJob job;
  // The callback sets internal to false, so the loaded job keeps its outside pictures as
  // references when it is saved again.
  job.DocumentSaveExternalsAsInternalBitmaps = [](TDruckJob&, bool& internal) { internal = false; };
  ASSERT_TRUE(job.LoadFromFile(a.toStdString()));
  TMemoryStream out;
  job.SaveToStream(out);
  out.SaveToFile(b.toStdString());
  EXPECT_EQ(before, Run({"dump", b}));
}

// Two runs with the same seed and count must write identical bytes.
TEST_F(DemoToolTest, SameSeedGivesTheSameFile) {
  Run({"demo", "--documents", "15", "--seed", "99", "-o", Path("a.bwa")});
  Run({"demo", "--documents", "15", "--seed", "99", "-o", Path("b.bwa")});
  QFile a(Path("a.bwa")), b(Path("b.bwa"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

// A count of zero, a word as the count and a missing -o must all exit with 1.
TEST_F(DemoToolTest, BadArgumentsAreRefusedInGerman) {
  Run({"demo", "--documents", "0", "-o", Path("x.bwa")}, 1);
  Run({"demo", "--documents", "zwei", "-o", Path("x.bwa")}, 1);
  Run({"demo", "--documents", "5"}, 1);
  QProcess p;
  p.start(BWATOOL_PATH, {"demo", "--documents", "-3", "-o", Path("x.bwa")});
  p.waitForFinished();
  // A negative count gets the German message, and none of the refused calls leaves x.bwa behind.
  EXPECT_NE(p.readAllStandardError().indexOf("ungültiger Wert für --documents"), -1);
  EXPECT_FALSE(QFile::exists(Path("x.bwa")));
}

}  // namespace
}  // namespace kesp
