#pragma once
// The export paths of a grid, without windows: clipboard text, the
// spreadsheet file and the delimited text file, over any Qt item model and
// the columns a grid shows (all model columns when none are given). Files
// are written to a temporary file next to the target and renamed into place.
#include <QAbstractItemModel>
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "tables/druckdataset.h"
#include "tables/fieldinfo.h"
#include "tables/xlswriter.h"

namespace kesp {

// The fields exported, in grid order, with the grid's captions.
std::vector<TFieldInfo> ExportFields(const QAbstractItemModel& model, const TGridColumns* grid);

// The text of a cell for the clipboard (and the workstation).
QString ClipboardCellText(const TFieldInfo& field, const QVariant& value);
// Clipboard lines: captions first, cells separated by tabs.
QStringList CopyDataStringlist(const QAbstractItemModel& model, const TGridColumns* grid = nullptr);
// The lines joined with the line break ("\n"), ending with one.
QString ClipboardText(const QAbstractItemModel& model, const TGridColumns* grid = nullptr);

struct TExcelExportResult {
  int records = 0;          // records written (rows below the captions)
  bool truncated = false;   // more than 65535 records: the rest was not written
};
// The spreadsheet file. Throws EKespError on write failures (the target is
// then unchanged). At most maxRecords (and never more than 65535) records
// are written.
TExcelExportResult WriteExcelFile(const QString& fileName, const QAbstractItemModel& model,
                                  const TGridColumns* grid = nullptr, int maxRecords = 65535);
// The same into memory.
std::string ExcelFileBytes(const QAbstractItemModel& model, const TGridColumns* grid, TExcelExportResult* result = nullptr);
// The warning shown when records were left out.
QString ExcelTruncatedMessage(int written);

struct TDelimitedOptions {
  QChar delimiter = QLatin1Char('\t');
  // Text qualifier; null: the double quote, or the single quote when the
  // delimiter is a double quote.
  QChar qualifier;
  bool withTitles = true;
  bool utf8 = false;  // else code page 1252
  QChar Qualifier() const;
};
// One value of a delimited file: line breaks ("\r\n", "\n\r", "\r") become
// "\n", a value holding the qualifier gets it doubled; values holding a
// line break, the qualifier or the delimiter are enclosed in the qualifier.
QString DelimitedValue(const QString& text, const TDelimitedOptions& options);
// The delimited text file: titles first when asked, one line per record
// with the display texts, lines ended by "\r\n".
void WriteDelimitedFile(const QString& fileName, const QAbstractItemModel& model, const TGridColumns* grid,
                        const TDelimitedOptions& options);
std::string DelimitedBytes(const QAbstractItemModel& model, const TGridColumns* grid, const TDelimitedOptions& options);

}  // namespace kesp
