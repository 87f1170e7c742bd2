/*
 * Tests the viewer control as it switches between its own print jobs and PDFs, and the data-aware
 * variant bound to a model field. Test data is built in memory: SmallPdf paints one text line
 * through QPdfWriter into a buffer, SavedJob saves a job built by AddDocuments, and StreamOf wraps
 * bytes in a TMemoryStream for LoadFromStream. Messages and answers pass through CapturingUserIO,
 * so overwrite questions and errors are checked without dialogs.
 */
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardItemModel>

#include "common/userio.h"
#include "printjob/streams.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/dbdruckcontrol.h"

using namespace kesp;
using namespace kesp::test;

namespace {

QByteArray SmallPdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter w(&buffer);
  QPainter p(&w);
  p.drawText(100, 100, QStringLiteral("PDF-Test"));
  // Ending the painter finishes the PDF, so bytes holds the whole document when it is returned.
  p.end();
  return bytes;
}

QByteArray SavedJob(std::initializer_list<int> pages) {
  TDruckJob job;
  AddDocuments(job, pages);
  TMemoryStream ms;
  job.SaveToStream(ms);
  // Copies the memory stream's contents into a byte array that can be reused after the job is
  // gone.
  return QByteArray(ms.View().data(), static_cast<qsizetype>(ms.View().size()));
}

std::unique_ptr<TStream> StreamOf(const QByteArray& b) {
  return std::make_unique<TMemoryStream>(std::string_view(b.constData(), static_cast<size_t>(b.size())));
}

class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearPrintSettings(); }
  CapturingUserIO io;
  ScopedUI ui{&io};
};

TEST_F(DocumentsTest, StreamsAreShownByTheirType) {
  TDruckControl v;
  v.resize(800, 600);
  v.show();
  // {2, 1} gives three pages. A print job keeps the PDF band hidden.
  v.LoadFromStream(StreamOf(SavedJob({2, 1})));
  EXPECT_EQ(v.DruckJobType(), djtKesp);
  EXPECT_EQ(v.DruckJob().Count(), 3);
  EXPECT_FALSE(v.PdfBandVisible());
  v.LoadFromStream(StreamOf(SmallPdf()));
  EXPECT_EQ(v.DruckJobType(), djtPDF);
  EXPECT_TRUE(v.PdfBandVisible());
  ASSERT_NE(v.PdfView(), nullptr);
  // operations of print jobs refuse a PDF
  try {
    v.CopyDocumentToClipBoard();
    FAIL();
  } catch (const EInvalidDocumentType& e) {
    EXPECT_STREQ(e.what(), "Ungültiger Dokumenttyp PDF-Dokument\r\rErwarteter Typ:\rKESP-Dokument");
  }
  EXPECT_FALSE(v.CanPasteFromClipBoard());
  // a print job again
  v.LoadFromStream(StreamOf(SavedJob({1})));
  EXPECT_EQ(v.DruckJobType(), djtKesp);
  EXPECT_FALSE(v.PdfBandVisible());
  EXPECT_EQ(v.DruckJob().Count(), 1);
}

TEST_F(DocumentsTest, PdfCopyIsSavedAfterAsking) {
  TDruckControl v;
  v.LoadFromStream(StreamOf(SmallPdf()));
  QTemporaryDir dir;
  const QString target = dir.path() + QStringLiteral("/kopie");
  int before = 0, after = 0;
  v.OnBeforeSaveToFile = [&](TCustomDruckControl&) { ++before; };
  v.OnAfterSaveToFile = [&](TCustomDruckControl&) { ++after; };
  // A name without an extension is saved with ".pdf" appended. Each hook runs once.
  v.SaveToFile(target);
  QFile saved(target + QStringLiteral(".pdf"));
  ASSERT_TRUE(saved.exists());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  // Saving onto the existing file asks first. After a No, the after-hook does not run again.
  io.answers = {MsgResult::No};
  v.SaveToFile(target + QStringLiteral(".pdf"));
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Soll die Datei \"" + target.toStdString() + ".pdf\" überschrieben werden?");
  EXPECT_EQ(after, 1);
}

TEST_F(DocumentsTest, OpenFileTakesPrintFilesAndPdfs) {
  QTemporaryDir dir;
  const QString bwa = dir.path() + QStringLiteral("/a.bwa");
  const QString pdf = dir.path() + QStringLiteral("/b.pdf");
  QFile f1(bwa);
  ASSERT_TRUE(f1.open(QIODevice::WriteOnly));
  f1.write(SavedJob({3}));
  f1.close();
  QFile f2(pdf);
  ASSERT_TRUE(f2.open(QIODevice::WriteOnly));
  f2.write(SmallPdf());
  f2.close();
  TDruckControl v;
  EXPECT_TRUE(v.OpenFile(bwa));
  EXPECT_EQ(v.DruckJob().Count(), 3);
  EXPECT_TRUE(v.OpenFile(pdf));
  EXPECT_TRUE(v.IsDocumentTypPDF());
  // A missing file returns false and is reported as an error message.
  EXPECT_FALSE(v.OpenFile(dir.path() + QStringLiteral("/fehlt.bwa")));
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages.back().type, MsgType::Error);
}

TEST_F(DocumentsTest, DataAwareViewerFollowsTheBlobField) {
  QStandardItemModel model(2, 2);
  model.setHorizontalHeaderLabels({QStringLiteral("NR"), QStringLiteral("DATA")});
  // Row 0 holds four pages (2 + 2) and row 1 one page. After SetDataSource the viewer shows row 0.
  model.setData(model.index(0, 1), SavedJob({2, 2}));
  model.setData(model.index(1, 1), SavedJob({1}));
  TDBDruckControl v;
  v.SetDataField(QStringLiteral("DATA"));
  v.SetDataSource(&model);
  EXPECT_EQ(v.DruckJob().Count(), 4);
  v.SetCurrentRow(1);
  EXPECT_EQ(v.DruckJob().Count(), 1);
  // a null field clears the job
  model.setData(model.index(1, 1), QVariant());
  EXPECT_EQ(v.DruckJob().Count(), 0);
  // the job goes back into the field
  AddDocuments(v.DruckJob(), {2});
  // SaveToDataSet writes the job into the current row. Loading it into a separate job confirms two
  // pages.
  v.SaveToDataSet();
  const QByteArray stored = model.data(model.index(1, 1)).toByteArray();
  ASSERT_FALSE(stored.isEmpty());
  TDruckJob check;
  check.LoadFromStream(StreamOf(stored));
  EXPECT_EQ(check.Count(), 2);
  v.Clear();
  v.ReloadFromDataSet();
  EXPECT_EQ(v.DruckJob().Count(), 2);
}

TEST_F(DocumentsTest, PageBreakWritesThePageNumber) {
  TDruckControl v;
  TPage* p = v.DruckJob().NewPage(1, -1, "Brief", false);
  int y = 0;
  // On a page without a form, PageBreak moves y from 0 to 200 and sets form 1. It then appends the
  // page number as formatted text at x 1750, width 1600, alignment 2.
  v.PageBreak(y);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(p->FormularNr(), 1);
  ASSERT_GE(p->Count(), 3);
  auto* t = dynamic_cast<TTextOutComponentFormated*>(p->Items(p->Count() - 1));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Text(), "Seite 1");
  EXPECT_EQ(t->X(), 1750);
  EXPECT_EQ(t->Width(), 1600);
  EXPECT_EQ(t->Align(), 2);
}

}  // namespace
