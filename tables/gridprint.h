#pragma once
// The printed table of a grid, as its print preview builds it: a dark band
// and the title on page 1, the table with the grid's visible columns, on
// every page a footer with date, time and page number, and on continuation
// pages "Fortsetzung " and the title. The options are those of the dialog
// "Daten Exportieren", kept under "Software\QRM GmbH\Kesp\DruckDataSet",
// section "Options".
#include <QAbstractItemModel>
#include <QDateTime>
#include <QString>
#include <functional>

#include "tables/druckdataset.h"

namespace kesp {

class TDruckJob;
class TRegistrySettings;

inline constexpr const char* kGridPrintKey = "Software\\QRM GmbH\\Kesp\\DruckDataSet";
inline constexpr const char* kGridPrintSection = "Options";

struct TGridPrintOptions {
  QString title = QStringLiteral("Druckliste");
  bool landscape = true;   // "Querformat"
  bool rowLines = false;   // "cbRows"
  bool colLines = true;    // "cbCols"
  bool date = true;        // "Datum"
  bool time = true;        // "Zeit"
  bool pageNumber = true;  // "Seitenzahl"
  QString fontName = QStringLiteral("Tahoma");
  int fontSize = 7;        // "FontSize1", text
  int titleSize = 14;      // "FontSize2", title
  int footerSize = 6;      // "FontSize3", footer

  // Stored values (the title is not stored); sizes kept within 1 to 100.
  static TGridPrintOptions Read(const TRegistrySettings& settings);
  void Save(TRegistrySettings& settings) const;
};

// Builds the table into job (extra pages dropped, page 1 emptied).
// progress gets the percentage and the page count every 10 rows and may
// throw to stop. now is the date and time the footer shows.
void BuildGridPrintJob(TDruckJob& job, const QAbstractItemModel& model, const TGridColumns* grid,
                       const TGridPrintOptions& options,
                       const std::function<void(int percent, int pages)>& progress = {},
                       const QDateTime& now = QDateTime::currentDateTime());

}  // namespace kesp
