#pragma once
// The columns of any Qt item model seen as the fields of a dataset: name,
// caption, kind, alignment, display format and width. Models may state
// these through header data of the roles below; otherwise the kind follows
// from the values of the first rows and the alignment from the kind.
//
//   model->setHeaderData(3, Qt::Horizontal, "#,##0.00 EUR", kesp::kDisplayFormatRole);
//   model->setHeaderData(4, Qt::Horizontal, int(kesp::TFieldKind::Memo), kesp::kFieldKindRole);
#include <QAbstractItemModel>
#include <QString>
#include <QVariant>
#include <climits>
#include <vector>

namespace kesp {

enum class TFieldKind { String, Memo, Integer, AutoInc, Float, Currency, Decimal, Date, Time, DateTime, Boolean, Blob };

// Header roles (horizontal header data of the model).
inline constexpr int kDisplayFormatRole = Qt::UserRole + 0x4B01;  // QString
inline constexpr int kFieldKindRole = Qt::UserRole + 0x4B02;      // int(TFieldKind)
inline constexpr int kDisplayWidthRole = Qt::UserRole + 0x4B03;   // int, characters
inline constexpr int kFieldHiddenRole = Qt::UserRole + 0x4B04;    // bool: not printed or exported
inline constexpr int kYesNoRole = Qt::UserRole + 0x4B05;          // bool: 16-bit yes/no flag

struct TFieldInfo {
  int column = 0;
  QString fieldName;
  QString displayLabel;
  TFieldKind kind = TFieldKind::String;
  Qt::Alignment alignment = Qt::AlignLeft;
  QString displayFormat;
  int displayWidth = 10;  // characters
  bool visible = true;
  bool yesNo = false;

  bool IsNumeric() const;
  bool IsTextual() const { return kind == TFieldKind::String || kind == TFieldKind::Memo; }
  bool IsDateTime() const { return kind == TFieldKind::Date || kind == TFieldKind::Time || kind == TFieldKind::DateTime; }
};

// One entry per model column.
std::vector<TFieldInfo> DescribeFields(const QAbstractItemModel& model, int sampleRows = 50);

// Fetches the rows a lazy model (QSqlQueryModel) has not fetched yet, until
// it holds at least rows rows or has no more: the walk to the last record.
void FetchAll(const QAbstractItemModel& model, int rows = INT_MAX);

// The model's value (edit role, else display role) of a cell.
QVariant FieldValue(const QAbstractItemModel& model, int row, int column);

// The display text of a value: numbers in the German way (or after the
// display format), dates "dd.MM.yyyy", times "hh:mm:ss", yes/no values
// "WAHR" / "FALSCH"; empty for null values and for binary fields.
QString DisplayText(const TFieldInfo& field, const QVariant& value);

// Formats a number after a display format ("#,##0.00", "0.0 \"EUR\"",
// sections separated by ";"). Good enough for the formats grids use.
QString FormatNumber(const QString& format, double value);

}  // namespace kesp
