#pragma once
// The two lists of the viewer's side panel: the document list (one row per
// document, its first page's name) and the thumbnail list TDruckJobList
// (one entry per page of the job, drawn lazily: a thumbnail is asked from
// the render worker when its row is painted).
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace kesp {

class TCustomDruckControl;
class TDruckJob;
class TPage;

// Rows follow what the job reports (appended pages and documents, clears).
class TJobRowsModel : public QAbstractListModel {
 public:
  enum Kind { Pages, Documents };
  TJobRowsModel(TDruckJob* job, Kind kind, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  TPage* PageAt(int row) const;
  // Appends one row, or counts it while the lists are suspended.
  void Append();
  void ClearRows();
  // While suspended, rows are counted and shown in one go by Resume.
  void Suspend() { ++fSuspended; }
  void Resume();
  bool IsSuspended() const { return fSuspended > 0; }
  void RowChanged(int row);
  int Rows() const { return fRows; }
  int LandscapeRows() const { return fLandscape; }
  void NoteLandscape(bool landscape, int delta = 1) {
    if (landscape) fLandscape += delta;
  }

 private:
  TDruckJob* fJob;
  Kind fKind;
  int fRows = 0;
  int fPendingRows = 0;
  int fSuspended = 0;
  int fLandscape = 0;
};

// A list whose rows are pages or documents of the job. Clicks and keyboard
// moves choose a row (ClickIndex); SelectIndex only shows one.
class TJobRowsList : public QListView {
 public:
  TJobRowsList(TCustomDruckControl* owner, TDruckJob* job, TJobRowsModel::Kind kind, QWidget* parent);
  TJobRowsModel* Model() const { return fModel; }
  // Selects the entry of an index without running the click handler.
  void SelectIndex(int index);
  virtual void ClickIndex(int index) = 0;
  int SelectedIndex() const;

 protected:
  TCustomDruckControl* fOwner;
  TDruckJob* fJob;
  TJobRowsModel* fModel;

 private:
  bool fSelecting = false;
};

// The thumbnail list.
class TDruckJobList : public TJobRowsList {
 public:
  TDruckJobList(TCustomDruckControl* owner, TDruckJob* job, QWidget* parent);
  // Item height of a page entry for the list width.
  static int ItemHeight(int listWidth, bool landscape);
  // The click handler: page index + 1 becomes the job's current page.
  void ClickIndex(int index) override;
  // Size of a page's thumbnail for the current width.
  QSize ThumbnailSize(const TPage& page) const;
  int DruckAlign() const { return fDruckAlign; }
  void SetDruckAlign(int align);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class TThumbnailDelegate;
  int fDruckAlign = 3;
};

// The document list.
class TDocList : public TJobRowsList {
 public:
  TDocList(TCustomDruckControl* owner, TDruckJob* job, QWidget* parent);
  // Clicking a row selects its first page in the thumbnail list and runs its click handler.
  void ClickIndex(int index) override;
};

}  // namespace kesp
