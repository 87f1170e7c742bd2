#pragma once
// The link between a blob field of a dataset and a document: the document
// shows the job held in the field, which is how the reprint wizard shows
// the merged job (the data-aware viewer holds one such link).
//
// The dataset is any item model (QSqlQueryModel, QSqlTableModel, ...): the
// field is the column whose header is DataField, the current record the
// model's current row (a selection model, or SetCurrentRow). Whenever that
// cell changes the document loads it (with type detection); a null cell
// clears the job. SaveToDataSet writes the job back into the cell (the host
// commits). Errors of a load started by the model are shown in the error box.
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kesp {

class TDruckDocument;

class TDataFieldLink : public QObject {
  Q_OBJECT

 public:
  explicit TDataFieldLink(TDruckDocument& document, QObject* parent = nullptr);

  QAbstractItemModel* DataSource() const { return fModel; }
  // Binds the document to a model (nullptr unbinds); selection, when given,
  // supplies the current row.
  void SetDataSource(QAbstractItemModel* model, QItemSelectionModel* selection = nullptr);
  QString DataField() const { return fDataField; }
  void SetDataField(const QString& fieldName);
  int CurrentRow() const { return fRow; }
  void SetCurrentRow(int row);

  // Writes the job into the blob field (the model must be editable); an
  // error is shown.
  void SaveToDataSet();
  // Loads the field again.
  void ReloadFromDataSet();

 private:
  int FieldColumn() const;
  void DataChanged();
  TDruckDocument& fDocument;
  QPointer<QAbstractItemModel> fModel;
  QPointer<QItemSelectionModel> fSelection;
  QString fDataField;
  int fRow = 0;
  bool fSaving = false;
  QList<QMetaObject::Connection> fConnections;
};

}  // namespace kesp
