#pragma once
// A plain table of values with typed columns: what a query delivered, ready
// for printing and export (header data carries the field kinds and formats
// of fieldinfo.h).
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <vector>

#include "tables/fieldinfo.h"

namespace kesp {

struct TTableColumn {
  QString name;
  TFieldKind kind = TFieldKind::String;
  QString displayFormat;
  int displayWidth = 0;  // 0: from the values
};

class TTableModel : public QAbstractTableModel {
 public:
  explicit TTableModel(std::vector<TTableColumn> columns, QObject* parent = nullptr);

  void Reserve(size_t rows) { fRows.reserve(rows); }
  // One row of values (null QVariant for NULL); its size must match the columns.
  void AppendRow(std::vector<QVariant> values);
  const std::vector<TTableColumn>& Columns() const { return fColumns; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TTableColumn> fColumns;
  std::vector<std::vector<QVariant>> fRows;
};

}  // namespace kesp
