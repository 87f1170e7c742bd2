/*
 * Supplies the side panel's two list views over a print job. TJobRowsModel keeps a row count that
 * the owner advances with Append, ClearRows and Suspend/Resume, and looks up a row's page in the
 * job on demand. TDruckJobList draws each page row as a thumbnail through TThumbnailDelegate,
 * which takes images from the owner's store and asks the owner for missing ones. TDocList shows
 * one text row per document group. Clicks and keyboard moves reach ClickIndex, which makes a page
 * current, while SelectIndex only moves the highlight.
 */
#include "viewer/joblists.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

#include "common/cp1252.h"
#include "printjob/druckjob.h"
#include "viewer/druckcontrol.h"
#include "viewer/document/viewertypes.h"

namespace kesp {

namespace {

// kPageRole hands out the row's TPage pointer as an integer; kErrorRole tells whether reading the
// page's name throws.
constexpr int kPageRole = Qt::UserRole + 1;
constexpr int kErrorRole = Qt::UserRole + 2;

QString DocumentName(const TPage& page) { return Cp1252ToQString(page.PageNameView()); }

}  // namespace

// ============================================================ TJobRowsModel

TJobRowsModel::TJobRowsModel(TDruckJob* job, Kind kind, QObject* parent)
    : QAbstractListModel(parent), fJob(job), fKind(kind) {}

int TJobRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fRows; }

// The row count is the model's own, so a row is checked against the job too; a row the job lacks
// gives nullptr.
TPage* TJobRowsModel::PageAt(int row) const {
  if (row < 0 || row >= fRows) return nullptr;
  if (fKind == Pages) return row < fJob->Count() ? fJob->Pages(row) : nullptr;
  const auto& groups = fJob->GroupList();
  return row < static_cast<int>(groups.size()) ? groups[static_cast<size_t>(row)] : nullptr;
}

QVariant TJobRowsModel::data(const QModelIndex& index, int role) const {
  TPage* page = PageAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      try {
        if (!page) return QString();
        if (fKind == Documents) {
          const QString name = DocumentName(*page);
          if (role == Qt::ToolTipRole) return name;
          return name.isEmpty() ? QStringLiteral("n/a") : name;
        }
        // Only a document's first page is captioned with the document name; other pages, or an
        // empty name, show the formatted page number.
        const QString name = page->DocumentSeite() == 1 ? DocumentName(*page) : QString();
        return name.isEmpty() ? FormatDelphi(QString::fromUtf8(msg::PageNumber), {page->DocumentSeite()})
                              : name;
      } catch (const std::exception& e) {
        // An unreadable name shows the exception text as the caption.
        return QString::fromUtf8(e.what());
      }
    case kErrorRole:
      try {
        if (page) (void)page->PageName();
        return false;
      } catch (...) {
        return true;
      }
    case Qt::ForegroundRole:
      // Rows whose PageName throws are painted red.
      if (data(index, kErrorRole).toBool()) return QColor(Qt::red);
      return QVariant();
    case kPageRole:
      return QVariant::fromValue(reinterpret_cast<quintptr>(page));
    default:
      return QVariant();
  }
}

void TJobRowsModel::Append() {
  // While suspended, rows are only counted; Resume adds them later.
  if (fSuspended > 0) {
    ++fPendingRows;
    return;
  }
  beginInsertRows(QModelIndex(), fRows, fRows);
  ++fRows;
  endInsertRows();
}

void TJobRowsModel::ClearRows() {
  beginResetModel();
  fRows = 0;
  // Pending rows go with the clear, so a clear during a suspension leaves Resume nothing to add.
  fPendingRows = 0;
  fLandscape = 0;
  endResetModel();
}

void TJobRowsModel::Resume() {
  // Suspensions nest: only the Resume that brings the counter to zero publishes pending rows, and
  // an unmatched Resume does nothing.
  if (fSuspended > 0 && --fSuspended == 0 && fPendingRows > 0) {
    // One reset is cheaper for the views than a long insertion.
    beginResetModel();
    fRows += fPendingRows;
    fPendingRows = 0;
    endResetModel();
  }
}

void TJobRowsModel::RowChanged(int row) {
  if (row < 0 || row >= fRows) return;
  const QModelIndex i = index(row);
  emit dataChanged(i, i);
}

// ============================================================ thumbnails

class TThumbnailDelegate : public QStyledItemDelegate {
 public:
  TThumbnailDelegate(TDruckJobList* list, TCustomDruckControl* owner)
      : QStyledItemDelegate(list), fList(list), fOwner(owner) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    TPage* page = fList->Model()->PageAt(index.row());
    const int w = fList->viewport()->width();
    return QSize(w, TDruckJobList::ItemHeight(w, page && page->Landscape()));
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TPage* page = fList->Model()->PageAt(index.row());
    // Nothing is drawn while the job is in an update or the row has no page.
    if (!page || fOwner->DruckJob().UpdateLevel() > 0) return;
    const bool selected = option.state & QStyle::State_Selected;
    const QRect item = option.rect;
    const QSize size = fList->ThumbnailSize(*page);
    // Centred horizontally, at least 3 pixels from the left, and 3 pixels below the entry's top.
    const QRect thumb(item.left() + std::max(3, (item.width() - size.width()) / 2), item.top() + 3,
                      size.width(), size.height());
    TViewerImageStore& store = fOwner->ImageStore();
    const QImage* img = store.Thumbnail(page);
    if (img && !img->isNull()) {
      p->drawImage(thumb, *img);
    } else {
      p->fillRect(thumb, Qt::white);
    }
    // A missing or wrongly sized thumbnail is requested with its row, so pages are rendered only
    // once their rows are painted.
    if (!store.ThumbnailCurrent(page, size)) fOwner->ThumbnailWanted(page, size, index.row());
    // frame: red for the selected entry, grey otherwise
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(selected ? QColor(Qt::red) : QColor(0x80, 0x80, 0x80), selected ? 2 : 1));
    p->drawRect(selected ? thumb.adjusted(-1, -1, 0, 0) : thumb.adjusted(0, 0, -1, -1));
    // caption, centred at the bottom
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(item.height() > 100 ? 8 : 6);
    p->setFont(f);
    const QString caption = index.data(Qt::DisplayRole).toString();
    const int band = QFontMetrics(f).height() + 4;
    // The caption band sits inside the thumbnail's bottom edge, one font height plus 4 pixels
    // tall.
    const QRect capRect(thumb.left() + 1, thumb.bottom() - band + 1, thumb.width() - 2, band - 1);
    const QString text = QFontMetrics(f).elidedText(caption, Qt::ElideRight, capRect.width() - 4);
    if (selected) {
      p->fillRect(capRect, option.palette.color(QPalette::Highlight));
      p->setPen(QColor(0, 0, 0, 160));
      // A dark copy one pixel down and right shadows the white text.
      p->drawText(capRect.translated(1, 1), Qt::AlignCenter, text);
      p->setPen(Qt::white);
      p->drawText(capRect, Qt::AlignCenter, text);
    } else {
      p->fillRect(capRect, QColor(0x30, 0x30, 0x30, 215));  // dark enough for the silver text
      p->setPen(QColor(0xC0, 0xC0, 0xC0));
      p->drawText(capRect, Qt::AlignCenter, text);
    }
  }

 private:
  TDruckJobList* fList;
  TCustomDruckControl* fOwner;
};

TJobRowsList::TJobRowsList(TCustomDruckControl* owner, TDruckJob* job, TJobRowsModel::Kind kind, QWidget* parent)
    : QListView(parent), fOwner(owner), fJob(job), fModel(new TJobRowsModel(job, kind, this)) {
  setModel(fModel);
  setLayoutMode(QListView::Batched);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click on a new row also changes the current row, so ClickIndex can run twice;
  // TDruckJobList::ClickIndex ignores the repeat.
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    TCustomDruckControl::Guarded([&] { ClickIndex(i.row()); });
  });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) {
            // fSelecting stops SelectIndex from running the click handler through this signal.
            if (!fSelecting && cur.isValid()) TCustomDruckControl::Guarded([&] { ClickIndex(cur.row()); });
          });
}

void TJobRowsList::SelectIndex(int index) {
  if (index < 0 || index >= fModel->Rows()) return;
  fSelecting = true;
  const QModelIndex i = fModel->index(index);
  setCurrentIndex(i);
  scrollTo(i, QAbstractItemView::EnsureVisible);
  fSelecting = false;
}

int TJobRowsList::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

TDruckJobList::TDruckJobList(TCustomDruckControl* owner, TDruckJob* job, QWidget* parent)
    : TJobRowsList(owner, job, TJobRowsModel::Pages, parent) {
  setItemDelegate(new TThumbnailDelegate(this, owner));
  setUniformItemSizes(false);
  setBatchSize(500);
  // Entries differ in height, so scrolling goes by pixel.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setToolTip(LineBreaks(QStringLiteral("Thumbnails\rVorschau der Seiten im aktuellem Dokument")));
  setMouseTracking(false);
}

int TDruckJobList::ItemHeight(int listWidth, bool landscape) {
  // E.g. listWidth 200: w = min(174, 100) = 100, so portrait is round(141.42) + 10 = 151 and
  // landscape round(70.71) + 14 = 85.
  const double w = std::min(listWidth - 26, 100);
  if (landscape) return static_cast<int>(std::nearbyint(w / std::sqrt(2.0))) + 14;
  return static_cast<int>(std::nearbyint(std::sqrt(2.0) * w)) + 10;
}

QSize TDruckJobList::ThumbnailSize(const TPage& page) const {
  const int w = std::max(8, std::min(viewport()->width() - 25, 100) - 3);
  // Pages without a width use height/width 1.414.
  const double ratio = page.FullPageWidth() > 0 ? double(page.FullPageHeight()) / page.FullPageWidth() : 1.414;
  const int h = std::max(8, static_cast<int>(std::nearbyint(w * ratio)));
  // never taller than its entry
  const int maxH = ItemHeight(viewport()->width(), page.Landscape()) - 6;
  // E.g. viewport 200, a landscape-flagged page with ratio 1.414: h = round(97 × 1.414) = 137
  // exceeds maxH = 85 − 6 = 79, giving (int(79 / 1.414), 79) = (55, 79).
  if (h > maxH && maxH > 8) return QSize(std::max(8, static_cast<int>(maxH / ratio)), maxH);
  return QSize(w, h);
}

void TDruckJobList::ClickIndex(int index) {
  if (index < 0 || index >= fJob->Count()) return;
  // Job pages count from 1; the current page is not set again.
  if (fJob->Seite() == index + 1) return;
  fJob->SetSeite(index + 1);
}

void TDruckJobList::SetDruckAlign(int align) { fDruckAlign = std::clamp(align, 0, 5); }

void TDruckJobList::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  // Only width changes alter entry sizes, so only they force a new layout.
  if (e->oldSize().width() != e->size().width()) {
    // the entries follow the width
    scheduleDelayedItemsLayout();
  }
}

// ============================================================ document list

TDocList::TDocList(TCustomDruckControl* owner, TDruckJob* job, QWidget* parent)
    : TJobRowsList(owner, job, TJobRowsModel::Documents, parent) {
  // Document rows are single text lines of equal height, so the view need not measure each.
  setUniformItemSizes(true);
  setBatchSize(1000);
  setTextElideMode(Qt::ElideRight);
  setMouseTracking(true);
}

void TDocList::ClickIndex(int index) {
  TPage* first = fModel->PageAt(index);
  if (!first) return;
  // A page the job no longer holds ends the click.
  const int pageIndex = fJob->IndexOf(first);
  if (pageIndex < 0) return;
  // The thumbnail list's highlight moves first and its handler then sets the page, keeping both
  // lists in step; without that list the page is set directly.
  if (TDruckJobList* pages = fOwner->DruckJobList()) {
    pages->SelectIndex(pageIndex);
    pages->ClickIndex(pageIndex);
  } else {
    fJob->SetSeite(pageIndex + 1);
  }
}


}  // namespace kesp
