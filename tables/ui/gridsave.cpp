/*
 * Adds export commands and a context menu to a grid view. TDBGridSave becomes a child QObject of
 * the view and creates a TDBSaveGrid_Data, whose actions call the commands and show any
 * std::exception as an error. Each command takes the view's visible columns from Columns and
 * passes them with the model to a writer: clipboard text, a spreadsheet file, a delimited file,
 * the print preview or the workstation bridge. The bridge and the cached spreadsheet-program
 * lookup are static state shared by every grid. The ChooseSaveFile and OpenWithDesktop hooks get
 * defaults in the constructor and may be replaced.
 */
#include "tables/ui/gridsave.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <optional>

#include "common/cp1252.h"
#include "common/errors.h"
#include "common/session.h"
#include "common/tempfile.h"
#include "common/userio.h"
#include "tables/gridexport.h"
#include "tables/mimeapps.h"
#include "tables/ui/exportdialog.h"
#include "tables/ui/gridpreview.h"

namespace kesp {

namespace {

// Converts text for the message functions, which take std::string, as UTF-8.
std::string U8(const QString& s) { return s.toUtf8().toStdString(); }

struct TBridge {
  TDBGridSave::TBridgeSend send;
  std::function<bool()> available;
};
// This is a function-local static, so one bridge serves all grids. SetWorkstationBridge replaces
// it for all of them.
TBridge& Bridge() {
  static TBridge b;
  return b;
}

// An empty optional means the lookup has not run yet, and ForgetSpreadsheetProgram returns it to
// that state.
std::optional<bool>& SpreadsheetProgram() {
  static std::optional<bool> registered;
  return registered;
}

// Disables the grid while an export runs; restored also after a failure.
class TControlsDisabled {
 public:
  // The earlier enabled state is saved, so a grid that was already disabled stays disabled. A null
  // grid is recorded as disabled and is never touched.
  explicit TControlsDisabled(QAbstractItemView* grid) : fGrid(grid), fWas(grid && grid->isEnabled()) {
    if (fGrid) fGrid->setEnabled(false);
  }
  ~TControlsDisabled() {
    if (fGrid) fGrid->setEnabled(fWas);
  }

 private:
  // QPointer makes the destructor skip a grid that was deleted while the export ran.
  QPointer<QAbstractItemView> fGrid;
  bool fWas;
};

// Other view types have no header. For them Columns falls back to model order and a width of 64.
QHeaderView* HeaderOf(QAbstractItemView* grid) {
  if (auto* t = qobject_cast<QTableView*>(grid)) return t->horizontalHeader();
  if (auto* t = qobject_cast<QTreeView*>(grid)) return t->header();
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ actions

TDBSaveGrid_Data::TDBSaveGrid_Data(TDBGridSave& grid) : QObject(&grid), fGrid(grid) {
  // make only fits commands that take no argument. Copy and "Öffne in Excel" are wired by hand
  // because they pass an argument or rely on a default argument, which a void() member pointer
  // cannot carry.
  auto make = [this](const QString& caption, void (TDBGridSave::*fn)()) {
    auto* a = new QAction(caption, this);
    connect(a, &QAction::triggered, this, [this, fn] {
      try {
        (fGrid.*fn)();
      } catch (const std::exception& e) {
        ShowError(e.what());
      }
    });
    return a;
  };
  ActionCopy = new QAction(QStringLiteral("Kopieren"), this);
  connect(ActionCopy, &QAction::triggered, this, [this] {
    try {
      fGrid.CopyDataClipboard(true);
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
  ActionExcelApp = new QAction(QString::fromUtf8("Öffne in Excel"), this);
  connect(ActionExcelApp, &QAction::triggered, this, [this] {
    try {
      fGrid.CopyDataExcel();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
  ActionExcelFile = make(QStringLiteral("Exportiere zu Excel-Datei"), &TDBGridSave::CopyDataExcelFile);
  ActionExport = make(QStringLiteral("Exportiere in Datei..."), &TDBGridSave::InternalExportToFile);
  ActionPrint = make(QStringLiteral("Tabelle drucken..."), &TDBGridSave::PrintTable);
  ActionTCExcelApp = make(QString::fromUtf8("Öffne in Excel Workstation"), &TDBGridSave::TCExcelApp);
  ActionTCExcelFile = make(QStringLiteral("Excel-Datei Workstation"), &TDBGridSave::TCExcelFile);
  // The menu is parented to the grid widget, so it is deleted together with the grid.
  fMenu = new QMenu(grid.Grid());
  fMenu->addActions({ActionCopy, ActionExcelApp, ActionExcelFile, ActionExport});
  fMenu->addSeparator();
  fMenu->addAction(ActionPrint);
  fMenu->addSeparator();
  fMenu->addActions({ActionTCExcelApp, ActionTCExcelFile});
  // The state is refreshed before each showing, because the session, the bridge and the cached
  // lookup can change between showings.
  connect(fMenu, &QMenu::aboutToShow, this, &TDBSaveGrid_Data::UpdateActions);
  UpdateActions();
}

void TDBSaveGrid_Data::UpdateActions() {
  const bool remote = IsRemoteSession();
  ActionTCExcelApp->setVisible(remote);
  ActionTCExcelFile->setVisible(remote);
  const bool bridge = remote && TDBGridSave::BridgeAvailable();
  ActionTCExcelApp->setEnabled(bridge);
  ActionTCExcelFile->setEnabled(bridge);
  ActionExcelApp->setEnabled(TDBGridSave::SpreadsheetProgramRegistered());
}

// ------------------------------------------------------------------ grid

TDBGridSave::TDBGridSave(QAbstractItemView* grid) : QObject(grid), fGrid(grid) {
  fData = new TDBSaveGrid_Data(*this);
  // With this policy the view emits customContextMenuRequested instead of showing its own menu.
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, &TDBGridSave::ShowMenu);
  ChooseSaveFile = [this](const QString& filter, const QString& proposal) {
    // Converts the Windows filter notation to Qt notation, so "Excel-Datei|*.xls" becomes
    // "Excel-Datei (*.xls)". Overwrite confirmation is turned off because the callers ask about
    // existing files themselves.
    QString qtFilter = filter.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" (") +
                       filter.section(QLatin1Char('|'), 1, 1) + QLatin1Char(')');
    return QFileDialog::getSaveFileName(fGrid, QString(), proposal, qtFilter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  OpenWithDesktop = [](const QString& fileName) { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); };
}

TDBGridSave::~TDBGridSave() = default;

void TDBGridSave::ShowMenu(const QPoint& pos) {
  if (!fGrid) return;
  fData->UpdateActions();
  // The position is in viewport coordinates, so it is mapped from the viewport rather than from
  // the view.
  fData->PopupMenu()->popup(fGrid->viewport()->mapToGlobal(pos));
}

TGridColumns TDBGridSave::Columns() const {
  TGridColumns r;
  if (!fGrid || !fGrid->model()) return r;
  QAbstractItemModel* m = fGrid->model();
  QHeaderView* h = HeaderOf(fGrid);
  const int n = m->columnCount();
  // The loop walks visual positions so the export follows columns the user has moved. For example,
  // if logical column 2 is dragged to the front, it is exported first.
  for (int visual = 0; visual < n; ++visual) {
    const int logical = h ? h->logicalIndex(visual) : visual;
    if (logical < 0 || (h && h->isSectionHidden(logical))) continue;
    TGridColumn c;
    c.column = logical;
    c.width = h ? h->sectionSize(logical) : 64;
    c.caption = m->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    r.columns.push_back(c);
  }
  return r;
}

QStringList TDBGridSave::CopyDataStringlist() const {
  if (!fGrid || !fGrid->model()) return {};
  const TGridColumns cols = Columns();
  return kesp::CopyDataStringlist(*fGrid->model(), &cols);
}

void TDBGridSave::CopyDataClipboard(bool showMessage) {
  if (!fGrid || !fGrid->model()) return;
  {
    BusyCursor busy;
    TControlsDisabled off(fGrid);
    const TGridColumns cols = Columns();
    QGuiApplication::clipboard()->setText(ClipboardText(*fGrid->model(), &cols));
  }
  if (showMessage) ShowInfo("Daten wurden in die Zwischenablage kopiert");
}

bool TDBGridSave::DoCopyExcelFileName(const QString& fileName) {
  if (!fGrid || !fGrid->model()) return false;
  TExcelExportResult r;
  {
    BusyCursor busy;
    TControlsDisabled off(fGrid);
    const TGridColumns cols = Columns();
    r = WriteExcelFile(fileName, *fGrid->model(), &cols);
  }
  // A truncated export still counts as written. Only a warning with the record count is shown.
  if (r.truncated) ShowWarning(U8(ExcelTruncatedMessage(r.records)));
  return true;
}

void TDBGridSave::CopyDataExcelFile() {
  // The proposal is "*.xls". Accepting it unchanged leaves a '*' in the name, which the next check
  // treats as cancelled.
  QString name = ChooseSaveFile ? ChooseSaveFile(QStringLiteral("Excel-Datei|*.xls"), QStringLiteral("*.xls")) : QString();
  if (name.isEmpty() || QFileInfo(name).fileName().contains(QLatin1Char('*'))) {
    ShowWarning("Der Vorgang wurde abgebrochen!");
    return;
  }
  // Any other suffix is replaced, so "liste.csv" becomes "liste.xls", "liste" becomes "liste.xls"
  // and "a.b.txt" becomes "a.b.xls".
  if (QFileInfo(name).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) != 0) {
    const QFileInfo fi(name);
    name = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".xls"));
  }
  // The existence check runs after the suffix change, so it asks about the file that will actually
  // be written.
  if (QFileInfo::exists(name) &&
      Ask("Die Datei existiert bereits. Soll diese überschrieben werden?", MsgButtons::YesNo, MsgResult::No) !=
          MsgResult::Yes) {
    ShowWarning("Der Vorgang wurde abgebrochen!");
    return;
  }
  DoCopyExcelFileName(name);
}

void TDBGridSave::CopyDataExcel(const QString& fileName) {
  if (!fileName.isEmpty()) {
    DoCopyExcelFileName(fileName);
    return;
  }
  const QString file = QString::fromStdString(MakeTempFile(".xls"));
  DoCopyExcelFileName(file);
  // A missing hook counts the same as a failed open.
  if (!OpenWithDesktop || !OpenWithDesktop(file))
    ShowError(U8(QStringLiteral("Die Datei \"%1\" konnte nicht mit dem Tabellenprogramm geöffnet werden.").arg(file)));
}

void TDBGridSave::InternalExportToFile() {
  if (!fGrid || !fGrid->model()) return;
  TExportDialog dialog(fGrid);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString name = dialog.FileName();
  if (name.isEmpty()) {
    ShowWarning("Der Vorgang wurde abgebrochen!");
    return;
  }
  if (QFileInfo::exists(name)) {
    const QString q = QStringLiteral("Die ausgewählte Datei \"%1\" existiert bereits. \r\nSoll diese überschrieben werden?").arg(name);
    if (Ask(U8(q), MsgButtons::YesNo, MsgResult::No) != MsgResult::Yes) {
      ShowWarning("Der Vorgang wurde abgebrochen!");
      return;
    }
  }
  // The old file stays until the new one is complete (it is replaced, not deleted first).
  bool written = false;
  try {
    BusyCursor busy;
    TControlsDisabled off(fGrid);
    const TGridColumns cols = Columns();
    WriteDelimitedFile(name, *fGrid->model(), &cols, dialog.Options());
    // written is set only if WriteDelimitedFile returns without throwing. The success message also
    // requires that the file now exists.
    written = true;
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  if (written && QFileInfo::exists(name))
    ShowInfo(U8(QStringLiteral("Die Datei \"%1\" wurde erstellt.").arg(name)));
  else
    ShowWarning(U8(QStringLiteral("Die Datei \"%1\" konnte nicht erstellt werden.").arg(name)));
}

void TDBGridSave::PrintTable() {
  // A set OnPrint replaces the built-in path completely, including the check for a model.
  if (OnPrint) {
    OnPrint(*this);
    return;
  }
  if (!fGrid || !fGrid->model()) return;
  // The grid stays disabled through the options dialog and the modal preview, until
  // RunGridPrintPreview returns.
  TControlsDisabled off(fGrid);
  RunGridPrintPreview(*fGrid->model(), Columns(), fGrid->window());
}

void TDBGridSave::TCExcelApp() {
  if (!BridgeAvailable()) return;
  // The lines are joined with CRLF and converted to code page 1252 before sending.
  const std::string ansi = QStringToCp1252(CopyDataStringlist().join(QStringLiteral("\r\n")));
  const QByteArray data(ansi.data(), static_cast<qsizetype>(ansi.size()));
  Bridge().send(data, QStringLiteral("%TEMP%.clp"), 5);
}

void TDBGridSave::TCExcelFile() {
  if (!BridgeAvailable() || !fGrid || !fGrid->model()) return;
  const QString file = QString::fromStdString(MakeTempFile(".xls"));
  // The guard deletes the temporary file on every exit, including the throw below.
  struct Remove {
    QString f;
    ~Remove() { QFile::remove(f); }
  } remove{file};
  DoCopyExcelFileName(file);
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw EKespError(U8(QStringLiteral("Die Datei \"%1\" ist nicht lesbar.").arg(file)));
  Bridge().send(f.readAll(), QStringLiteral("*.xls"), 3);
}

void TDBGridSave::SetWorkstationBridge(TBridgeSend send, std::function<bool()> available) {
  Bridge() = {std::move(send), std::move(available)};
}

bool TDBGridSave::BridgeAvailable() {
  // A send function is required. A missing availability check counts as available.
  return Bridge().send && (!Bridge().available || Bridge().available());
}

bool TDBGridSave::SpreadsheetProgramRegistered() {
  // The lookup runs only on the first call after start or after ForgetSpreadsheetProgram, and
  // later calls return the cached answer.
  if (!SpreadsheetProgram()) SpreadsheetProgram() = !RegisteredApplication(QLatin1String(kSpreadsheetMimeType)).isEmpty();
  return *SpreadsheetProgram();
}

void TDBGridSave::ForgetSpreadsheetProgram() { SpreadsheetProgram().reset(); }

}  // namespace kesp
