#pragma once
// Small typed tables for the table tests.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <memory>

#include "tables/tablemodel.h"

namespace kesp::test {

// Columns: Name (text), Anzahl (integer), Betrag (decimal "#,##0.00"),
// Datum (date), Zeit (time), Bemerkung (memo), Erfasst (date and time).
inline std::unique_ptr<TTableModel> MixedTable() {
  auto m = std::make_unique<TTableModel>(std::vector<TTableColumn>{
      {QStringLiteral("Name"), TFieldKind::String, {}, 0},
      {QStringLiteral("Anzahl"), TFieldKind::Integer, {}, 0},
      {QStringLiteral("Betrag"), TFieldKind::Float, QStringLiteral("#,##0.00"), 0},
      {QStringLiteral("Datum"), TFieldKind::Date, {}, 0},
      {QStringLiteral("Zeit"), TFieldKind::Time, {}, 0},
      {QStringLiteral("Bemerkung"), TFieldKind::Memo, {}, 0},
      {QStringLiteral("Erfasst"), TFieldKind::DateTime, {}, 0}});
  m->AppendRow({QStringLiteral("Müller & Söhne"), 42, 1234.5, QDate(2024, 2, 29), QTime(13, 45, 7),
                QStringLiteral("Zeile 1\r\nZeile \"2\""), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 0))});
  m->AppendRow({QStringLiteral("Größe; Maß"), -7, -0.25, QDate(1999, 1, 1), QTime(0, 0, 1), QStringLiteral("a\tb"),
                QVariant()});
  m->AppendRow({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
  return m;
}

}  // namespace kesp::test
