/*
 * Holds rows of QVariant values under a fixed column list and serves them to Qt views. The edit
 * role returns the stored value. The display role formats the value through DisplayText with the
 * column's kind and format. Header data exposes the name plus the kind, format and width roles.
 */
#include "tables/tablemodel.h"

namespace kesp {

TTableModel::TTableModel(std::vector<TTableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), fColumns(std::move(columns)) {}

void TTableModel::AppendRow(std::vector<QVariant> values) {
  // Rows are padded with invalid QVariants or cut to the column count, so data never reads past a
  // row.
  values.resize(fColumns.size());
  fRows.push_back(std::move(values));
}

int TTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(fRows.size());
}

int TTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fColumns.size());
}

QVariant TTableModel::data(const QModelIndex& index, int role) const {
  // Only the row is checked here; the column must lie within columnCount.
  if (!index.isValid() || index.row() >= static_cast<int>(fRows.size())) return {};
  const QVariant& v = fRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
  if (role == Qt::EditRole) return v;
  if (role == Qt::DisplayRole) {
    if (!v.isValid() || v.isNull()) return {};
    // A temporary TFieldInfo carries only the column's kind and format.
    TFieldInfo f;
    f.kind = fColumns[static_cast<size_t>(index.column())].kind;
    f.displayFormat = fColumns[static_cast<size_t>(index.column())].displayFormat;
    return DisplayText(f, v);
  }
  return {};
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(fColumns.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  const TTableColumn& c = fColumns[static_cast<size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
      return c.name;
    case kFieldKindRole:
      return static_cast<int>(c.kind);
    case kDisplayFormatRole:
      // An empty format, or a width of 0 or less, gives an invalid QVariant, so callers can tell
      // "not set" from a value.
      return c.displayFormat.isEmpty() ? QVariant() : QVariant(c.displayFormat);
    case kDisplayWidthRole:
      return c.displayWidth > 0 ? QVariant(c.displayWidth) : QVariant();
    default:
      return QAbstractTableModel::headerData(section, orientation, role);
  }
}

}  // namespace kesp
