// Documents from JPEG files and from scanners.
#include "tests/pagebuild/pagebuild_support.h"

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/userio.h"
#include "pagebuild/scanner.h"
#include "printjob/components_picture.h"
#include "printjob/graphics.h"

namespace kesp::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh job and builder plus a temporary folder for its picture files; the
// capturing user IO records every message and hands out the scripted answers in io.answers.
class PictureDocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    SetCurrentRandRect(kDefaultRandRect);
    ASSERT_TRUE(dir.isValid());
    // The builder keeps a reference to *job, so the job is created first.
    job = std::make_unique<TDruckJob>();
    b = std::make_unique<TJobBuilder>(*job);
  }

  // A JPEG file with a dark frame (so its page does not look blank).
  std::string Jpeg(const std::string& name, int w, int h, bool blank = false) {
    // The picture is white except for a dark blue block from a quarter to half of each side; for
    // 400x300 that is x 100..199 and y 75..149. A blank picture stays all white, which the
    // blank-page removal relies on.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (!blank)
      for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 4; x < w / 2; ++x) img.setPixel(x, y, qRgb(0, 0, 80));
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // EXPECT rather than ASSERT because the helper returns a value; the path is returned even if
    // saving failed.
    EXPECT_TRUE(img.save(QString::fromStdString(path), "JPEG"));
    return path;
  }

  // Writes plain text under a picture's name, so reading it as a JPEG fails whatever its
  // extension.
  std::string Garbage(const std::string& name) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the path is returned.
    std::ofstream(path) << "kein Bild";
    return path;
  }

  // Moves the modification time back by the given minutes. The picture list is sorted by this
  // time, so Age(c, 30) makes c older than a file aged 5 minutes.
  static void Age(const std::string& path, int minutes) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
  }

  // The cast is only valid because the single item's type tag is kTypJpeg.
  static const TDrawJpeg& OnlyJpeg(const TPage& p) {
    EXPECT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Items(0)->Typ(), kTypJpeg);
    return *static_cast<const TDrawJpeg*>(p.Items(0));
  }

  QTemporaryDir dir;
  CapturingUserIO io;
  // Declared after io, so it is built after io and torn down before it.
  ScopedUI ui{&io};
  std::unique_ptr<TDruckJob> job;
  // Declared after job, so the builder is destroyed before the job it refers to.
  std::unique_ptr<TJobBuilder> b;
};

// 800x600 is within both size limits, so the stored picture keeps its pixel size.
TEST_F(PictureDocsTest, SmallPictureBecomesAPageOfItsOwnDocument) {
  EXPECT_TRUE(b->PictureFileToJob(Jpeg("beleg.jpg", 800, 600), true));
  ASSERT_EQ(job->Count(), 1);
  TPage& p = *job->Pages(0);
  EXPECT_EQ(p.DocumentSeite(), 1);
  EXPECT_EQ(p.PageName(), "beleg.jpg");
  const TDrawJpeg& c = OnlyJpeg(p);
  EXPECT_EQ(c.Left(), 2);
  EXPECT_EQ(c.Top(), 2);
  EXPECT_EQ(c.Width(), 2096);
  EXPECT_EQ(c.Height(), 0);
  EXPECT_EQ(c.Jpeg()->Width(), 800);
  EXPECT_EQ(c.Jpeg()->Height(), 600);
  // PageList is the page that was just added.
  EXPECT_EQ(job->PageList(), &p);
  // A depth of 1 means one busy phase with no nesting.
  EXPECT_EQ(io.maxBusyDepth, 1);
  EXPECT_TRUE(io.messages.empty());
}

// Above either limit the picture is fitted into 1241 x 1753 with its aspect kept and fractions
// dropped. For 1301x900 the width binds: 900*1241/1301 = 858.5 gives 858. For 2480x3508 the height
// binds: 2480*1753/3508 = 1239.3 gives 1239.
TEST_F(PictureDocsTest, PicturesAreScaledToA4At150DpiOnlyAboveTheLimits) {
  struct Case {
    int w, h, wantW, wantH;
  };
  const Case cases[] = {
      {1300, 1800, 1300, 1800},  // at the limits: unchanged
      {1301, 900, 1241, 858},    // too wide
      {1000, 1801, 973, 1753},   // too high
      {2480, 3508, 1239, 1753},  // A4 at 300 dpi
  };
  for (const Case& c : cases) {
    // The same file name is rewritten for every case, and each call adds one page.
    b->PictureFileToJob(Jpeg("p.jpg", c.w, c.h), false);
    const TDrawJpeg& j = OnlyJpeg(*job->PageList());
    EXPECT_EQ(j.Jpeg()->Width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(j.Jpeg()->Height(), c.wantH) << c.w << "x" << c.h;
  }
  // all went into one document
  EXPECT_EQ(job->AnzahlDokumente(), 1);
  // One page per case.
  EXPECT_EQ(job->Count(), 4);
  EXPECT_EQ(job->Pages(3)->DocumentSeite(), 4);
}

TEST_F(PictureDocsTest, UnreadablePictureShowsTheFormatError) {
  // A file that is not a picture and a file that does not exist fail the same way, and each gives
  // one message.
  EXPECT_FALSE(b->PictureFileToJob(Garbage("kaputt.jpg"), true));
  EXPECT_FALSE(b->PictureFileToJob(dir.filePath("fehlt.jpg").toStdString(), true));
  EXPECT_EQ(job->Count(), 0);
  ASSERT_EQ(io.messages.size(), 2u);
  for (const auto& m : io.messages) {
    EXPECT_EQ(m.type, MsgType::Error);
    // rfind with position 0 is a prefix test; the fixed text ends in a carriage return, and the
    // reason follows it.
    EXPECT_EQ(m.text.rfind("Fehler, eingelesenes Bild hat ein ungültiges Format.\r", 0), 0u) << m.text;
    EXPECT_GT(m.text.size(), 60u);  // the reason follows
  }
}

// The list is sorted in place with the oldest file first: c (30 minutes), bad (10), a (5). The bad
// file stays in the list but yields no page, and its failure is gathered into a single message
// that begins with its file name.
TEST_F(PictureDocsTest, ListIsSortedByAgeAndFailuresAreReportedTogether) {
  const std::string a = Jpeg("a.jpg", 300, 200), c = Jpeg("c.jpg", 300, 200), bad = Garbage("b.jpg");
  Age(a, 5);
  Age(c, 30);
  Age(bad, 10);
  std::vector<std::string> list{a, bad, c};
  b->DocumentFromPicturesList(list, true);
  EXPECT_EQ(list, (std::vector<std::string>{c, bad, a}));
  ASSERT_EQ(job->Count(), 2);
  EXPECT_EQ(job->Pages(0)->PageName(), "c.jpg");
  EXPECT_EQ(job->Pages(1)->PageName(), "a.jpg");
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Error);
  EXPECT_EQ(io.messages[0].text.rfind("Datei b.jpg Fehler, eingelesenes Bild", 0), 0u) << io.messages[0].text;
}

// The answers are used in order. Yes deletes the existing print file with alt.jpg. Yes asks for
// another page after eins and leer, and No stops after zwei. Afterwards the blank page leer is
// removed and an information message says so.
TEST_F(PictureDocsTest, DocumentFromPicturesAsksChoosesRemovesBlankPagesAndRereads) {
  b->PictureFileToJob(Jpeg("alt.jpg", 200, 200), true);
  const std::string one = Jpeg("eins.jpg", 400, 300), blank = Jpeg("leer.jpg", 400, 300, true),
                    two = Jpeg("zwei.jpg", 400, 300);
  Age(one, 3);
  Age(blank, 2);
  std::vector<std::vector<std::string>> offers{{one, blank}, {two}};
  std::vector<std::string> filters;
  // offers holds two lists, so the file choice is expected exactly twice; the filters count checks
  // that.
  auto choose = [&](const std::string& filter) {
    filters.push_back(filter);
    auto r = offers.front();
    offers.erase(offers.begin());
    return r;
  };
  io.answers = {MsgResult::Yes, MsgResult::Yes, MsgResult::No};
  b->DocumentFromPictures(true, choose);

  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0], "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg");
  ASSERT_EQ(io.messages.size(), 4u);
  EXPECT_EQ(io.messages[0].text, "Druckdatei löschen?");
  EXPECT_EQ(io.messages[0].type, MsgType::Confirmation);
  EXPECT_EQ(io.messages[1].text, "Eine weitere Seite anhängen?");
  EXPECT_EQ(io.messages[2].text, "Eine weitere Seite anhängen?");
  EXPECT_EQ(io.messages[3].text, "Es wurde eine leere Seite entfernt");
  EXPECT_EQ(io.messages[3].type, MsgType::Information);
  ASSERT_EQ(job->Count(), 2);
  EXPECT_EQ(job->Pages(0)->PageName(), "eins.jpg");
  // After the blank page is removed, zwei is the second page of the document.
  EXPECT_EQ(job->Pages(1)->DocumentSeite(), 2);
  EXPECT_EQ(job->Seite(), 2);
}

// No to the deletion keeps alt.jpg and No stops after one page. The new picture joins the existing
// last document instead of starting another.
TEST_F(PictureDocsTest, KeepingTheJobAppendsToItsLastDocument) {
  b->PictureFileToJob(Jpeg("alt.jpg", 200, 200), true);
  io.answers = {MsgResult::No, MsgResult::No};
  const std::string neu = Jpeg("neu.jpg", 200, 200);
  b->DocumentFromPictures(true, [&](const std::string&) { return std::vector<std::string>{neu}; });
  ASSERT_EQ(job->Count(), 2);
  EXPECT_EQ(job->AnzahlDokumente(), 1);
  EXPECT_EQ(job->Pages(0)->PageName(), "alt.jpg");
}

// SANE with a configuration of our own: only the listed backends. SANE
// takes its configuration folder once per process, so all tests share one
// and change the backend list in it.
class ScanTest : public PictureDocsTest {
 protected:
  void UseBackends(const std::string& dllConf) {
    // Allocated with new and never deleted, so the folder exists for the rest of the process.
    static QTemporaryDir* confDir = new QTemporaryDir;
    ASSERT_TRUE(confDir->isValid());
    // Each call replaces the whole backend list; an empty text leaves SANE without backends.
    std::ofstream(confDir->filePath("dll.conf").toStdString()) << dllConf;
    setenv("SANE_CONFIG_DIR", confDir->path().toLocal8Bit().constData(), 1);
  }
};

// Without a backend the source list is empty, and scanning throws before anything is added to the
// job.
TEST_F(ScanTest, WithoutAScannerNothingIsScanned) {
  UseBackends("");
  EXPECT_TRUE(b->TwainSources().empty());
  try {
    b->TwainScanDocuments(true, true);
    // Reached only if no exception was thrown.
    FAIL() << "no error";
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "Nichts gescannt");
  }
  EXPECT_EQ(job->Count(), 0);
}

TEST_F(ScanTest, ScannedPagesAreAppendedLikePictureFiles) {
  // SANE's test backend offers a device named test:0.
  if (!TScanAccess::Built()) GTEST_SKIP() << "built without SANE";
  UseBackends("test\n");
  const auto sources = b->TwainSources();
  ASSERT_FALSE(sources.empty());
  // Prefix test, because the entry may carry more text after the device name.
  EXPECT_EQ(sources[0].rfind("test:0", 0), 0u) << sources[0];
  b->TwainSelectSoucre("test:0");
  io.answers = {MsgResult::Yes, MsgResult::No};  // a second page, then stop
  // With false as the second argument, the builder asks after each page whether to scan another;
  // the two answers give two pages.
  b->TwainScanDocuments(true, false);
  ASSERT_EQ(job->Count(), 2);
  // The two messages are the two questions.
  EXPECT_EQ(io.messages.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const TDrawJpeg& j = OnlyJpeg(*job->Pages(i));
    EXPECT_GT(j.Jpeg()->Width(), 10);
    EXPECT_LE(j.Jpeg()->Width(), 1300);
    // Scanned pages get the same component width as picture files. Their pixel width stays within
    // the 1300 limit.
    EXPECT_EQ(j.Width(), 2096);
  }
  // The two messages from before are all there are, so this scan asked nothing.
  b->TwainScanDocuments(true, true);  // one page, no question
  EXPECT_EQ(job->Count(), 3);
  EXPECT_EQ(io.messages.size(), 2u);
}

}  // namespace
}  // namespace kesp::test
