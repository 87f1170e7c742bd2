#include "viewer/dbdruckcontrol.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include "common/userio.h"
#include "printjob/streams.h"

namespace kesp {

TDBDruckControl::TDBDruckControl(QWidget* parent) : TDruckControl(parent) {}

void TDBDruckControl::SetDataSource(QAbstractItemModel* model, QItemSelectionModel* selection) {
  for (const auto& c : fConnections) disconnect(c);
  fConnections.clear();
  fModel = model;
  fSelection = selection;
  if (model) {
    fConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& tl, const QModelIndex& br) {
                              const int col = FieldColumn();
                              if (tl.row() <= fRow && fRow <= br.row() && tl.column() <= col && col <= br.column())
                                Guarded([this] { Guarded([this] { DataChanged(); }); });
                            });
    fConnections << connect(model, &QAbstractItemModel::modelReset, this, [this] { Guarded([this] { DataChanged(); }); });
    fConnections << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Guarded([this] { DataChanged(); }); });
    fConnections << connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Guarded([this] { DataChanged(); }); });
  }
  if (selection) {
    fConnections << connect(selection, &QItemSelectionModel::currentRowChanged, this,
                            [this](const QModelIndex& cur) { Guarded([&] { SetCurrentRow(cur.isValid() ? cur.row() : -1); }); });
    if (selection->currentIndex().isValid()) fRow = selection->currentIndex().row();
  }
  DataChanged();
}

void TDBDruckControl::SetDataField(const QString& fieldName) {
  fDataField = fieldName;
  DataChanged();
}

void TDBDruckControl::SetCurrentRow(int row) {
  if (row == fRow) return;
  fRow = row;
  DataChanged();
}

int TDBDruckControl::FieldColumn() const {
  if (!fModel || fDataField.isEmpty()) return -1;
  for (int c = 0; c < fModel->columnCount(); ++c)
    if (fModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(fDataField, Qt::CaseInsensitive) == 0)
      return c;
  return -1;
}

void TDBDruckControl::DataChanged() {
  if (fSaving) return;
  Guarded([this] {
    const int col = FieldColumn();
    QVariant v;
    if (fModel && col >= 0 && fRow >= 0 && fRow < fModel->rowCount())
      v = fModel->data(fModel->index(fRow, col), Qt::EditRole);
    const QByteArray bytes = v.toByteArray();
    if (v.isNull() || bytes.isEmpty()) {
      Clear();
      return;
    }
    LoadFromStream(std::make_unique<TMemoryStream>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))),
                   -1);
  });
}

void TDBDruckControl::ReloadFromDataSet() {
  if (FieldColumn() < 0) return;
  DataChanged();
}

void TDBDruckControl::SaveToDataSet() {
  const int col = FieldColumn();
  if (!fModel || col < 0 || fRow < 0 || fRow >= fModel->rowCount()) return;
  try {
    TMemoryStream ms;
    SaveToStream(ms);
    const std::string_view bytes = ms.View();
    fSaving = true;
    const bool ok = fModel->setData(fModel->index(fRow, col),
                                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), Qt::EditRole);
    fSaving = false;
    if (!ok) ShowError("Der Druckjob kann nicht in das Datenfeld geschrieben werden.");
  } catch (const std::exception& e) {
    fSaving = false;
    ShowError(e.what());
  }
}

}  // namespace kesp
