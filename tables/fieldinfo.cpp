/*
 * Turns the columns of an item model into field descriptions and turns cell values into display
 * text. DescribeFields uses the header roles when a model sets them. Otherwise it samples the
 * first rows through FieldValue, guesses the kind with KindOf, and measures the width with
 * DisplayText, so DisplayText must handle kinds that are only guesses. FormatNumber applies
 * section-based display formats with German separators, and DisplayText calls it for formatted and
 * currency values. FetchAll loads the rows a lazy model has not fetched yet.
 */
#include "tables/fieldinfo.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace kesp {

// Date, time, boolean, text and blob kinds are not numeric. DescribeFields relies on this to align
// numeric fields right by default.
bool TFieldInfo::IsNumeric() const {
  switch (kind) {
    case TFieldKind::Integer:
    case TFieldKind::AutoInc:
    case TFieldKind::Float:
    case TFieldKind::Currency:
    case TFieldKind::Decimal:
      return true;
    default:
      return false;
  }
}

// The loop stops once rowCount reaches rows or the model can fetch no more. With the default
// INT_MAX it loads everything.
void FetchAll(const QAbstractItemModel& model, int rows) {
  // Fetching changes what the model holds, not what it shows: the walk to
  // the last record that every export starts with.
  auto& m = const_cast<QAbstractItemModel&>(model);
  while (m.rowCount() < rows && m.canFetchMore(QModelIndex())) m.fetchMore(QModelIndex());
}

QVariant FieldValue(const QAbstractItemModel& model, int row, int column) {
  const QModelIndex i = model.index(row, column);
  // The edit role comes first, so raw numbers and dates reach kind detection instead of formatted
  // text.
  QVariant v = model.data(i, Qt::EditRole);
  if (!v.isValid()) v = model.data(i, Qt::DisplayRole);
  return v;
}

namespace {

// Every kind not listed, including QString, maps to String, so a numeric column delivered as
// strings is detected as String.
TFieldKind KindOf(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return TFieldKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return TFieldKind::Float;
    case QMetaType::QDate:
      return TFieldKind::Date;
    case QMetaType::QTime:
      return TFieldKind::Time;
    case QMetaType::QDateTime:
      return TFieldKind::DateTime;
    case QMetaType::Bool:
      return TFieldKind::Boolean;
    case QMetaType::QByteArray:
      return TFieldKind::Blob;
    default:
      return TFieldKind::String;
  }
}

}  // namespace

std::vector<TFieldInfo> DescribeFields(const QAbstractItemModel& model, int sampleRows) {
  std::vector<TFieldInfo> r;
  const int cols = model.columnCount();
  const int rows = std::min(model.rowCount(), sampleRows);
  r.reserve(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    TFieldInfo f;
    f.column = c;
    f.displayLabel = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    f.fieldName = f.displayLabel;
    const QVariant kind = model.headerData(c, Qt::Horizontal, kFieldKindRole);
    if (kind.isValid()) {
      // A kind given in the header wins and the sample rows are not read for it.
      f.kind = static_cast<TFieldKind>(kind.toInt());
    } else {
      bool seen = false;
      int longest = 0;
      for (int row = 0; row < rows; ++row) {
        const QVariant v = FieldValue(model, row, c);
        // Null cells are skipped, so a column that is entirely null stays String.
        if (v.isNull() || !v.isValid()) continue;
        const TFieldKind k = KindOf(v);
        // The first non-null value sets the kind, and the only later change allowed is Integer to
        // Float. For example, 3 then 2.5 gives Float, while "a" then 3 stays String.
        if (!seen) f.kind = k;
        else if (f.kind == TFieldKind::Integer && k == TFieldKind::Float) f.kind = k;
        seen = true;
        if (k == TFieldKind::String) longest = std::max(longest, static_cast<int>(v.toString().size()));
      }
      // A sampled text longer than 255 characters turns the column into Memo.
      if (f.kind == TFieldKind::String && longest > 255) f.kind = TFieldKind::Memo;
    }
    f.displayFormat = model.headerData(c, Qt::Horizontal, kDisplayFormatRole).toString();
    f.yesNo = model.headerData(c, Qt::Horizontal, kYesNoRole).toBool();
    f.visible = !model.headerData(c, Qt::Horizontal, kFieldHiddenRole).toBool();
    const QVariant align = model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
    if (align.isValid()) f.alignment = Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask;
    else f.alignment = f.IsNumeric() ? Qt::AlignRight : Qt::AlignLeft;
    const QVariant width = model.headerData(c, Qt::Horizontal, kDisplayWidthRole);
    if (width.isValid()) {
      f.displayWidth = std::max(1, width.toInt());
    } else {
      // The width counts characters: the longest of the caption and the sampled display texts,
      // clamped to 4..60. A caption "Nr" with values up to "12" gives 4, and a 100-character text
      // gives 60.
      int w = static_cast<int>(f.displayLabel.size());
      for (int row = 0; row < rows; ++row) w = std::max(w, static_cast<int>(DisplayText(f, FieldValue(model, row, c)).size()));
      f.displayWidth = std::clamp(w, 4, 60);
    }
    r.push_back(f);
  }
  return r;
}

// Semicolons inside quotes do not split sections, so a quoted literal may contain ";".
QString FormatNumber(const QString& format, double value) {
  // Sections: positive; negative; zero.
  QStringList sections;
  {
    QString cur;
    bool quoted = false;
    QChar q;
    for (QChar ch : format) {
      if (quoted) {
        cur += ch;
        if (ch == q) quoted = false;
      } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
        quoted = true;
        q = ch;
        cur += ch;
      } else if (ch == QLatin1Char(';')) {
        sections << cur;
        cur.clear();
      } else {
        cur += ch;
      }
    }
    sections << cur;
  }
  QString sec = sections[0];
  bool negativeSection = false;
  // The zero section is used only if a third, non-empty section exists. A negative section drops
  // the sign and brings its own: "#,##0;(#,##0)" with -1234 gives "(1.234)".
  if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) sec = sections[2];
  else if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
    sec = sections[1];
    negativeSection = true;
  }
  // The number pattern: digits placeholders, thousands, decimals.
  int firstDigit = -1, lastDigit = -1, decimals = 0, minDecimals = 0, minInt = 0;
  bool thousands = false, point = false;
  {
    bool quoted = false;
    QChar q;
    for (int i = 0; i < sec.size(); ++i) {
      const QChar ch = sec[i];
      if (quoted) {
        if (ch == q) quoted = false;
        continue;
      }
      if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
        quoted = true;
        q = ch;
        continue;
      }
      // ',' and '.' count only after the first placeholder and before the point. minInt counts the
      // '0's before the point, and minDecimals is the position of the last '0' after it.
      if (ch == QLatin1Char('#') || ch == QLatin1Char('0')) {
        if (firstDigit < 0) firstDigit = i;
        lastDigit = i;
        if (point) {
          ++decimals;
          if (ch == QLatin1Char('0')) minDecimals = decimals;
        } else if (ch == QLatin1Char('0')) {
          ++minInt;
        }
      } else if (ch == QLatin1Char(',') && firstDigit >= 0 && !point) {
        thousands = true;
        lastDigit = i;
      } else if (ch == QLatin1Char('.') && firstDigit >= 0 && !point) {
        point = true;
        lastDigit = i;
      }
    }
  }
  // A format with no placeholder falls back to the general German number form.
  if (firstDigit < 0) return QLocale(QLocale::German).toString(value, 'g', 15);
  const double a = negativeSection ? std::fabs(value) : value;
  // For "#,##0.0#" and 1234.5: there are 2 decimals, giving "1234.50". The fraction is trimmed to
  // "5" down to minDecimals 1, and the integer part becomes "1.234", so the result is "1.234,5".
  QString digits = QString::number(std::fabs(a), 'f', decimals);
  QString intPart = digits.section(QLatin1Char('.'), 0, 0);
  QString frac = digits.section(QLatin1Char('.'), 1, 1);
  while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  // A lone zero integer part is dropped unless the pattern has a '0' before the point: "#.##" with
  // 0.5 gives ",5".
  if (intPart == QLatin1String("0") && minInt == 0) intPart.clear();
  while (intPart.size() < minInt) intPart.prepend(QLatin1Char('0'));
  if (thousands)
    for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3) intPart.insert(i, QLatin1Char('.'));
  QString number = intPart;
  if (!frac.isEmpty()) number += QLatin1Char(',') + frac;
  if (number.isEmpty()) number = QStringLiteral("0");
  // The minus sign is added only if a non-zero digit remains, so -0.001 with "0.00" gives "0,00".
  if (a < 0 && number.contains(QRegularExpression(QStringLiteral("[1-9]")))) number.prepend(QLatin1Char('-'));
  // Literal text around the pattern, quotes removed.
  auto literal = [](const QString& s) {
    QString out;
    bool quoted = false;
    QChar q;
    for (QChar ch : s) {
      if (quoted) {
        if (ch == q) quoted = false;
        else out += ch;
      } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
        quoted = true;
        q = ch;
      } else {
        out += ch;
      }
    }
    return out;
  };
  // Only the text before the first placeholder and after the last pattern character is kept, with
  // its quotes removed.
  return literal(sec.left(firstDigit)) + number + literal(sec.mid(lastDigit + 1));
}

QString DisplayText(const TFieldInfo& f, const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  // An empty string in a non-text field gives empty text instead of "FALSCH" or "0".
  if (f.kind != TFieldKind::String && f.kind != TFieldKind::Memo && v.typeId() == QMetaType::QString &&
      v.toString().isEmpty())
    return QString();
  static const QLocale de(QLocale::German, QLocale::Germany);
  switch (f.kind) {
    case TFieldKind::Blob:
      return QString();
    case TFieldKind::Boolean:
      return v.toBool() ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
    case TFieldKind::Integer:
    case TFieldKind::AutoInc:
      // Integer fields marked yes/no are shown like booleans.
      if (f.yesNo) return v.toInt() ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
      if (!f.displayFormat.isEmpty()) return FormatNumber(f.displayFormat, v.toDouble());
      return QString::number(v.toLongLong());
    case TFieldKind::Float:
    case TFieldKind::Currency:
    case TFieldKind::Decimal: {
      const double d = v.toDouble();
      if (!f.displayFormat.isEmpty()) return FormatNumber(f.displayFormat, d);
      // Currency without a format: 1234.5 gives "1.234,50 €".
      if (f.kind == TFieldKind::Currency) return FormatNumber(QStringLiteral("#,##0.00 \"€\""), d);
      return de.toString(d, 'g', 15);
    }
    case TFieldKind::Date:
      return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case TFieldKind::Time:
      return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case TFieldKind::DateTime: {
      const QDateTime dt = v.toDateTime();
      // A value at exactly midnight is shown as a date alone, even if midnight was meant as the
      // time.
      if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
      return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    default:
      return v.toString();
  }
}

}  // namespace kesp
