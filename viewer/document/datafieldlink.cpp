/*
 * Keeps a document in step with one cell of an item model: the column whose header matches
 * DataField, in the current row. Every change that could affect that cell calls DataChanged, which
 * reloads the document from the cell or clears it. Such changes are a model edit, a reset, rows
 * inserted or removed, a new current row, field or source. SaveToDataSet writes the document back
 * through setData, while fSaving blocks the resulting echo. Errors in signal handlers go through
 * Guarded, which swallows render cancellations.
 */
#include "viewer/document/datafieldlink.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include "common/userio.h"
#include "printjob/streams.h"
#include "viewer/document/druckdocument.h"
#include "viewer/document/rendergate.h"

namespace kesp {

namespace {

// A handler of a model signal: its error is shown and goes no further.
void Guarded(const std::function<void()>& fn) {
  RunGuarded([&fn] {
    try {
      fn();
    } catch (const TRenderCancelled&) {
      // a drawing stopped on purpose: nothing to report
    }
  });
}

}  // namespace

TDataFieldLink::TDataFieldLink(TDruckDocument& document, QObject* parent) : QObject(parent), fDocument(document) {}

void TDataFieldLink::SetDataSource(QAbstractItemModel* model, QItemSelectionModel* selection) {
  // Old connections are dropped first, so rebinding never leaves handlers on the previous model or
  // selection.
  for (const auto& c : fConnections) disconnect(c);
  fConnections.clear();
  fModel = model;
  fSelection = selection;
  if (model) {
    fConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& tl, const QModelIndex& br) {
                              const int col = FieldColumn();
                              // Reloads only when the changed rectangle contains the bound cell;
                              // for example, rows 2..5 and columns 0..3 with fRow 4 and field
                              // column 1 reload.
                              if (tl.row() <= fRow && fRow <= br.row() && tl.column() <= col && col <= br.column())
                                Guarded([this] { DataChanged(); });
                            });
    fConnections << connect(model, &QAbstractItemModel::modelReset, this, [this] { Guarded([this] { DataChanged(); }); });
    fConnections << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Guarded([this] { DataChanged(); }); });
    fConnections << connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Guarded([this] { DataChanged(); }); });
  }
  if (selection) {
    fConnections << connect(selection, &QItemSelectionModel::currentRowChanged, this,
                            [this](const QModelIndex& cur) { Guarded([&] { SetCurrentRow(cur.isValid() ? cur.row() : -1); }); });
    // A valid current index of the selection replaces fRow, so the first load shows that record;
    // otherwise the previous fRow is kept.
    if (selection->currentIndex().isValid()) fRow = selection->currentIndex().row();
  }
  DataChanged();
}

void TDataFieldLink::SetDataField(const QString& fieldName) {
  fDataField = fieldName;
  DataChanged();
}

void TDataFieldLink::SetCurrentRow(int row) {
  if (row == fRow) return;
  fRow = row;
  DataChanged();
}

int TDataFieldLink::FieldColumn() const {
  if (!fModel || fDataField.isEmpty()) return -1;
  // Headers are matched case-insensitively against their display text, and the first matching
  // column wins.
  for (int c = 0; c < fModel->columnCount(); ++c)
    if (fModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(fDataField, Qt::CaseInsensitive) == 0)
      return c;
  return -1;
}

void TDataFieldLink::DataChanged() {
  if (fSaving) return;
  Guarded([this] {
    const int col = FieldColumn();
    QVariant v;
    if (fModel && col >= 0 && fRow >= 0 && fRow < fModel->rowCount())
      v = fModel->data(fModel->index(fRow, col), Qt::EditRole);
    const QByteArray bytes = v.toByteArray();
    // A null or empty value clears the job; this also covers no model, an unknown field and a row
    // out of range.
    if (v.isNull() || bytes.isEmpty()) {
      fDocument.Clear();
      return;
    }
    // The forced format -1 lets the document detect the type from the bytes.
    fDocument.LoadFromStream(
        std::make_unique<TMemoryStream>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))), -1);
  });
}

void TDataFieldLink::ReloadFromDataSet() {
  if (FieldColumn() < 0) return;
  DataChanged();
}

void TDataFieldLink::SaveToDataSet() {
  const int col = FieldColumn();
  if (!fModel || col < 0 || fRow < 0 || fRow >= fModel->rowCount()) return;
  // The guard resets fSaving on every exit, including when setData or ShowError throws.
  struct TSaving {
    bool& flag;
    ~TSaving() { flag = false; }
  } saving{fSaving};
  try {
    TMemoryStream ms;
    fDocument.SaveToStream(ms);
    const std::string_view bytes = ms.View();
    // Set only after the job has been serialized and just around setData, whose dataChanged signal
    // would otherwise reload the document from the value just written.
    fSaving = true;
    const bool ok = fModel->setData(fModel->index(fRow, col),
                                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), Qt::EditRole);
    if (!ok) ShowError("Der Druckjob kann nicht in das Datenfeld geschrieben werden.");
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

}  // namespace kesp
