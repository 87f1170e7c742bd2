// The stand-alone viewer's window: files dropped on it and opened by name.
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

#include "apps/druckviewer/mainwindow.h"
#include "common/userio.h"
#include "printjob/streams.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"

using namespace kesp;
using namespace kesp::test;

namespace {

class DruckViewerWindowTest : public ::testing::Test {
 protected:
  // Writes a six-page print file (2 + 1 + 3) and a one-page PDF into the temporary folder before
  // each test.
  void SetUp() override {
    ClearPrintSettings();
    // a print file of three documents (2 + 1 + 3 pages) and a one-page PDF
    TDruckJob job;
    AddDocuments(job, {2, 1, 3});
    bwa = dir.path() + QStringLiteral("/auftrag.bwa");
    // encodeName gives the path in the local file-system encoding that TFileStream takes as a
    // std::string.
    TFileStream out(QFile::encodeName(bwa).toStdString(), TFileMode::Create);
    job.SaveToStream(out);
    pdf = dir.path() + QStringLiteral("/brief.pdf");
    QPdfWriter w(pdf);
    // The painter is destroyed before the writer when SetUp returns, so the PDF is complete before
    // a test opens it.
    QPainter p(&w);
    p.drawText(100, 100, QStringLiteral("PDF-Test"));
  }

  // Drags urls over the window and drops them; whether the drag was accepted.
  bool Drop(TDruckViewerWindow& w, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(200, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
    return drop.isAccepted();
  }

  QTemporaryDir dir;
  QString bwa, pdf;
  CapturingUserIO io;
  ScopedUI ui{&io};
};

TEST_F(DruckViewerWindowTest, DroppedFilesAreOpenedByTheirType) {
  TDruckViewerWindow w;
  w.show();
  TDruckControl& v = *w.Viewer();
  struct Case {
    const char* what;
    QList<QUrl> urls;
    bool accepted;
    int type;
    int pages;
  };
  // The cases run in order on one window, so each starts from the job the previous case left. The
  // last case expects the print file shown by the third. PDF page counts are not checked.
  const Case cases[] = {
      {"print file", {QUrl::fromLocalFile(bwa)}, true, djtKesp, 6},
      {"PDF", {QUrl::fromLocalFile(pdf)}, true, djtPDF, 0},
      {"web address first, then the print file",
       {QUrl(QStringLiteral("https://example.org/x.bwa")), QUrl::fromLocalFile(bwa)}, true, djtKesp, 6},
      {"web address only: refused, the shown job stays", {QUrl(QStringLiteral("https://example.org/x.bwa"))},
       false, djtKesp, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Drop(w, c.urls), c.accepted);
    EXPECT_EQ(v.DruckJobType(), c.type);
    if (c.type == djtKesp) EXPECT_EQ(v.PagesCount(), c.pages);
  }
  // No drop produced a message. The title names the last file opened.
  EXPECT_TRUE(io.messages.empty());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("auftrag.bwa – KESP Druckbetrachter"));
}

TEST_F(DruckViewerWindowTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
  TDruckViewerWindow w;
  ASSERT_TRUE(w.Open(bwa));
  EXPECT_EQ(w.Viewer()->PagesCount(), 6);
  const QString missing = dir.path() + QStringLiteral("/fehlt.bwa");
  // A failed Open shows one error naming the path and leaves the six pages and the title as they
  // were.
  EXPECT_FALSE(w.Open(missing));
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Error);
  EXPECT_EQ(io.messages[0].text, "Die Datei \"" + missing.toStdString() + "\" kann nicht geöffnet werden.");
  EXPECT_EQ(w.Viewer()->PagesCount(), 6);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("auftrag.bwa – KESP Druckbetrachter"));
}

}  // namespace
