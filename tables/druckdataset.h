#pragma once
// Prints the rows of a dataset (any Qt item model) as a table into a print
// job: a title row with the column captions, repeated on every new page,
// one row per record, optional running numbers, alternating row
// backgrounds, column and row lines, a frame and a sum row.
//
//   kesp::TDruckDataset t;
//   t.SetDruckControl(&viewer->DruckJob());   // the job receiving the table
//   t.SetDataset(model);
//   int y = t.OutToDruckJob(300, -1, -1);      // left margin, page width
//
// Texts go through the page building interface (TJobBuilder) and take the
// job's current font. The style (TTableStyle) can be stored as a record.
#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printjob/colors.h"
#include "tables/fieldinfo.h"
#include "tables/tablestyle.h"

namespace kesp {

class TDruckJob;
class TJobBuilder;
class TSharpeRect;
class TStream;

// The columns a grid shows, in its order, with their widths (pixels) and
// captions; sums holds the sum-line texts the grid keeps per column.
struct TGridColumn {
  int column = 0;
  int width = 64;
  QString caption;  // empty: the field's caption
};
struct TGridColumns {
  std::vector<TGridColumn> columns;
  std::map<int, QString> sums;  // model column -> sum text
};

// One printed column (the running-number column has no field).
struct TFieldDruckItem {
  const TFieldInfo* field = nullptr;
  const TGridColumn* gridColumn = nullptr;
  double share = 0;
  int Left = 0, Width = 0;
  int padLeft = 0, padRight = 0;
};

class TDruckDataset {
 public:
  TDruckDataset();
  ~TDruckDataset();
  TDruckDataset(const TDruckDataset&) = delete;
  TDruckDataset& operator=(const TDruckDataset&) = delete;

  // ---------------------------------------------------------------- properties
  TTableStyle Style;
  // The job of the viewer control that receives the table (required).
  void SetDruckControl(TDruckJob* job) { fJob = job; }
  TDruckJob* DruckControl() const { return fJob; }
  void SetDataset(const QAbstractItemModel* model) { fModel = model; }
  const QAbstractItemModel* Dataset() const { return fModel; }
  bool ManualStyle() const { return fManualStyle; }
  // Switching reapplies the defaults of the set.
  void SetManualStyle(bool on);
  int TableWith() const { return fTableWidth; }
  int Width() const { return fTableWidth; }
  int Left() const { return fTableLeft; }
  const std::vector<TFieldDruckItem>& FieldDruckList() const { return fItems; }
  int CurrentRecNoPerPageCounter() const { return fRowsOnPage; }
  // The current record while printing (model row).
  int RecNo() const { return fRow; }

  // ---------------------------------------------------------------- running
  // Prints the table from y; a negative left takes the left margin, a
  // negative width the page width. Returns the y after the table. Throws
  // EKespError "DruckDataset.OutToDruckJob - DruckControl not assigned"
  // without a job.
  int OutToDruckJob(int yStart, int left, int width, const TGridColumns* gridColumns = nullptr);
  // True when a new page was started because minimal units did not fit below y.
  bool CheckMinimalSpace(int& y, int minimal);

  // ---------------------------------------------------------------- style
  // The defaults; with loadDefault and a stored DefaultStream that style is
  // loaded on top.
  void InitDefaults(bool loadDefault);
  void SaveStyleToStream(TStream& s) const;
  // keepCurrent: fields the record does not hold keep their values (else
  // they get the defaults first).
  void LoadStyleFromStream(TStream& s, bool keepCurrent = true);
  void SaveStyleToFile(const std::string& fileName) const;
  void LoadStyleFromFile(const std::string& fileName);
  std::string SaveToVariant() const;  // the record as bytes
  void LoadFromVariant(const std::string& bytes);
  // The process-wide default style record (empty until stored).
  static std::string& DefaultStream();
  void CurrentAsDefaultStream() const;
  static void DefaultReset();

  // ---------------------------------------------------------------- events
  std::function<void(int row)> OnRecordBefore, OnRecordAfter;
  std::function<void()> OnTitleBefore, OnTitleAfter;
  std::function<void(int row, int& y)> OnBeforeNewLine;
  std::function<void(const TFieldInfo* field, int& y, bool& print)> OnOutFieldBefore;
  std::function<void(const TFieldInfo* field, int& y)> OnOutFieldAfter;
  std::function<void(TDruckDataset& sender, int percent)> OnProgressEvent;
  std::function<void(TDruckDataset& sender, const TFieldInfo& field, int& width)> OnFieldWidthEvent;
  std::function<void(TDruckDataset& sender, const TFieldInfo& field, bool& visible)> OnFieldVisibleEvent;
  // Replace the text (code page 1252 after the call, at most 8191 bytes).
  std::function<void(TDruckDataset& sender, const TFieldInfo& field, int row, QString& text)> OnGetFieldText;
  std::function<void(TDruckDataset& sender, const TFieldInfo& field, QString& text)> OnGetTitleText;
  std::function<void(TDruckDataset& sender, int& y)> OnBeforeEndLine;
  std::function<void(TDruckDataset& sender, bool rightEdge, int& width, int& top, TColor& color)> OnGetColumnLineWidth;
  // Navigation overrides (row is the current model row).
  std::function<void(int& row)> OnGoFirst, OnGoLast, OnGoNext, OnGoPrev;
  std::function<void(int& count)> OnRecordCount;
  std::function<void(int row, bool& atEnd)> OnDataEof;

 private:
  void SetUpColumns(const TGridColumns* grid);
  void TitleBlock();
  void RecordRow();
  void OutField(const TFieldDruckItem& item, int& bottom);
  void SumRow(const TGridColumns& grid);
  void HLine(int thickness, TColor color);
  void ColumnLines();
  void ClosePage();
  void DropRowBand();
  TSharpeRect* Band(int height, TColor color);
  bool Eof();

  TDruckJob* fJob = nullptr;
  const QAbstractItemModel* fModel = nullptr;
  bool fManualStyle = false;
  std::unique_ptr<TJobBuilder> fBuilder;
  std::vector<TFieldInfo> fFields;
  std::vector<TFieldDruckItem> fItems;
  int fTableLeft = 0, fTableWidth = 0;
  int fY = 0;          // IAktPos
  int fTopOnPage = 0;
  int fLfd = 0;        // running number
  int fRow = 0;        // current record
  int fRowsOnPage = 0;
  int fRowsSinceTitle = 0;
  TSharpeRect* fTitleBand = nullptr;
  TSharpeRect* fRowBand = nullptr;
  bool fInTitle = false;  // recursion guard of the title block
  bool fRunning = false;
  std::function<void(int& y)> fPrevPageBreak;
  std::function<void(int y)> fPrevBeforePageBreak;
};

}  // namespace kesp
