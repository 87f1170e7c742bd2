#pragma once
// The data-aware viewer: shows the print job held in a blob field of a
// dataset, which is how the reprint wizard shows the merged job.
//
// The dataset is any item model (QSqlQueryModel, QSqlTableModel, ...): the
// field is the column whose header is DataField, the current record the
// model's current row (a selection model, or SetCurrentRow). Whenever that
// cell changes the viewer loads it (with type detection); a null cell clears
// the job. SaveToDataSet writes the job back into the cell (the host commits).
#include <QPersistentModelIndex>
#include <QPointer>

#include "viewer/druckcontrol.h"

class QAbstractItemModel;
class QItemSelectionModel;

namespace kesp {

class TDBDruckControl : public TDruckControl {
  Q_OBJECT

 public:
  explicit TDBDruckControl(QWidget* parent = nullptr);

  QAbstractItemModel* DataSource() const { return fModel; }
  // Binds the viewer to a model (nullptr unbinds); selection, when given,
  // supplies the current row.
  void SetDataSource(QAbstractItemModel* model, QItemSelectionModel* selection = nullptr);
  QString DataField() const { return fDataField; }
  void SetDataField(const QString& fieldName);
  int CurrentRow() const { return fRow; }
  void SetCurrentRow(int row);

  // Writes the job into the blob field (the model must be editable).
  void SaveToDataSet();
  // Loads the field again.
  void ReloadFromDataSet();

 private:
  int FieldColumn() const;
  void DataChanged();
  QPointer<QAbstractItemModel> fModel;
  QPointer<QItemSelectionModel> fSelection;
  QString fDataField;
  int fRow = 0;
  bool fSaving = false;
  QList<QMetaObject::Connection> fConnections;
};

}  // namespace kesp
