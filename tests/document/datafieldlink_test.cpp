// The link between a blob field of a dataset and the document, on an item
// model as the reprint window's query gives it, without any window.
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include "common/userio.h"
#include "document_test_support.h"
#include "viewer/document/datafieldlink.h"
#include "viewer/document/druckdocument.h"

namespace kesp::test {
namespace {

class DataFieldLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("DATEN")});
    for (int row = 0; row < 3; ++row) {
      model.setItem(row, 0, new QStandardItem(QString::number(row + 1)));
      auto* blob = new QStandardItem;
      if (row < 2) {
        TDruckJob job;
        AddDocuments(job, {row + 1}, "Satz" + std::to_string(row + 1));
        const std::string bytes = JobBytes(job);
        blob->setData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), Qt::EditRole);
      }
      model.setItem(row, 1, blob);
    }
  }

  QStandardItemModel model;
  CapturingUserIO io;
  ScopedUI scope{&io};
};

TEST_F(DataFieldLinkTest, TheDocumentFollowsTheCurrentRecord) {
  TDruckDocument doc;
  TDataFieldLink link(doc);
  QItemSelectionModel selection(&model);
  link.SetDataField(QStringLiteral("daten"));  // the header, in any case
  link.SetDataSource(&model, &selection);
  EXPECT_EQ(doc.PagesCount(), 1);
  EXPECT_EQ(doc.DruckJob().Pages(0)->PageNameView(), "Satz1 1");

  selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(link.CurrentRow(), 1);
  EXPECT_EQ(doc.PagesCount(), 2);

  // a record without a job empties it
  selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(doc.PagesCount(), 0);
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(DataFieldLinkTest, SavedJobsGoBackIntoTheField) {
  TDruckDocument doc;
  TDataFieldLink link(doc);
  link.SetDataField(QStringLiteral("DATEN"));
  link.SetDataSource(&model);
  ASSERT_EQ(doc.PagesCount(), 1);
  AddDocuments(doc.DruckJob(), {3}, "Neu");
  link.SaveToDataSet();
  EXPECT_EQ(doc.PagesCount(), 4);  // the write does not load the field again

  TDruckDocument other;
  TDataFieldLink otherLink(other);
  otherLink.SetDataField(QStringLiteral("DATEN"));
  otherLink.SetDataSource(&model);
  EXPECT_EQ(other.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(other.PagesCount(), 4);
}

TEST_F(DataFieldLinkTest, ADamagedFieldIsReportedAndTheLinkStays) {
  TDruckDocument doc;
  TDataFieldLink link(doc);
  link.SetDataField(QStringLiteral("DATEN"));
  link.SetDataSource(&model);
  ASSERT_EQ(doc.PagesCount(), 1);
  model.setData(model.index(0, 1), QByteArray("xQRMDJ kaputt"), Qt::EditRole);
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages.back().type, MsgType::Error);
  EXPECT_FALSE(doc.JobBusy());
  // the next good record loads
  link.SetCurrentRow(1);
  EXPECT_EQ(doc.PagesCount(), 2);
}

}  // namespace
}  // namespace kesp::test
