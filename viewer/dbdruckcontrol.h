#pragma once
// The data-aware viewer: shows the print job held in a blob field of a
// dataset, which is how the reprint wizard shows the merged job. The binding
// itself is the document's data-field link (datafieldlink.h); this control
// shows what it loads.
#include "viewer/document/datafieldlink.h"
#include "viewer/druckcontrol.h"

namespace kesp {

class TDBDruckControl : public TDruckControl {
  Q_OBJECT

 public:
  explicit TDBDruckControl(QWidget* parent = nullptr);
  ~TDBDruckControl() override;

  TDataFieldLink& DataLink() { return *fLink; }
  QAbstractItemModel* DataSource() const { return fLink->DataSource(); }
  // Binds the viewer to a model (nullptr unbinds); selection, when given,
  // supplies the current row.
  void SetDataSource(QAbstractItemModel* model, QItemSelectionModel* selection = nullptr) {
    fLink->SetDataSource(model, selection);
  }
  QString DataField() const { return fLink->DataField(); }
  void SetDataField(const QString& fieldName) { fLink->SetDataField(fieldName); }
  int CurrentRow() const { return fLink->CurrentRow(); }
  void SetCurrentRow(int row) { fLink->SetCurrentRow(row); }

  // Writes the job into the blob field (the model must be editable).
  void SaveToDataSet() { fLink->SaveToDataSet(); }
  // Loads the field again.
  void ReloadFromDataSet() { fLink->ReloadFromDataSet(); }

 private:
  TDataFieldLink* fLink;  // a child object
};

}  // namespace kesp
