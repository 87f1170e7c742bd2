/*
 * Print dialog for a TDruckJob. The constructor builds tabs for the print range, the copies and
 * the page-count filters next to a printer choice. It also starts a queue monitor whose job
 * notifications go to fFollow and whose queue answers update the status label. Setup binds the
 * job, choosing either a fixed mode 1–3 without document rows or the full form with rows from the
 * stored template. StartPrint turns the controls into a Selection, plans pages with PlanPages and
 * runs a TPrintRun, whose view changes ShowRunView mirrors. Closing is refused while a run or the
 * printer is busy.
 */
#include "printing/dialog/printdialog.h"
#include "printing/dialog/printdialog_util.h"
#include "printing/dialog/printeroptions.h"

#include "common/formfont.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/cp1252.h"
#include "common/session.h"
#include "common/settings.h"
#include "common/userio.h"
#include "printing/jobmonitor.h"
#include "device/kespprinter.h"
#include "printing/spacewatch.h"
#include "printjob/druckjob.h"
#include "render/marks/marks.h"

namespace kesp {

using namespace printdialog;

TPrintJobDialog::TPrintJobDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Drucke..."));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  auto* main = new QHBoxLayout(this);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  main->addWidget(PageControl1, 1);
  TabSheet1 = Named(new QWidget, "TabSheet1");
  ExemplareSheet = Named(new QWidget, "ExemplareSheet");
  TabSeitenImDokument = Named(new QWidget, "TabSeitenImDokument");
  PageControl1->addTab(TabSheet1, QStringLiteral("Druckbereich"));
  PageControl1->addTab(ExemplareSheet, QStringLiteral("Exemplare"));
  PageControl1->addTab(TabSeitenImDokument, QStringLiteral("Nach Seiten im Dokument"));
  BuildPageRange(TabSheet1);
  BuildCopies(ExemplareSheet);
  BuildPageCounts(TabSeitenImDokument);
  BuildPrintPanel();
  main->addWidget(PrintPanel, 1);

  auto* buttons = new QVBoxLayout;
  OKBtn = Named(new QPushButton(QStringLiteral("Drucke")), "OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("Abbrechen")), "CancelBtn");
  BitBtn2 = Named(new QPushButton(QStringLiteral("Drucker\neinrichten")), "BitBtn2");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(BitBtn2);
  buttons->addStretch(1);
  main->addLayout(buttons);
  // Accepts the dialog once StartPrint returns, whether printing ran, failed or found nothing.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    RunGuarded([this] { StartPrint(); });
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrinterSetup(); }); });

  // FormCreate: the printer list, the job monitor, the radio and duplex states.
  fFollow.ThisJobID = -1;
  try {
    for (const std::string& name : Printer().Printers()) ComboBox1->addItem(Q(name));
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  // Cleared first, so no printer stays selected if PrinterIndex throws. PrinterChanged is
  // connected only afterwards, so neither step calls it.
  ComboBox1->setCurrentIndex(-1);
  try {
    ComboBox1->setCurrentIndex(Printer().PrinterIndex());
  } catch (const std::exception&) {
    // no default printer: the user picks one; printing without says why
  }
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) { RunGuarded([&] { PrinterChanged(i); }); });
  FMonitor = std::make_unique<TZQPrintersMonitor>(this);
  // One handler serves new, changed and completed jobs alike; fFollow tells them apart.
  auto handler = [this](TZQJobInformation& info) { fFollow.JobNotification(info); };
  FMonitor->OnNewJob = handler;
  FMonitor->OnJobChange = handler;
  FMonitor->OnJobComplete = handler;
  // Each queue's attributes come from its monitor thread; the selected
  // queue's lines are filled as its answer arrives.
  FMonitor->OnQueueAnswer = [this](const TZQQueueAnswer& a) {
    if (Q(a.FPrinterName) == ComboBox1->currentText()) ShowQueueAnswer();
  };
  FMonitor->SetActive(true);
  // Fills the status label at once; until the queue answers, it may show the querying text.
  ShowQueueAnswer();
  // Cleared before RadioLogic, which does nothing while fDisable is set; LockControls sets it
  // again for a run.
  fDisable = false;
  RadioLogic();
  RefreshDuplex();
  ApplyFormFont(this);  // Loaded: the application's font settings

  // The print module's monitoring choice and the session decide about following.
  TRegistrySettings settings(QString::fromLatin1(kPrintModuleKey));
  // Both run options are copied into each TPrintRun in StartPrint.
  RunOptions.tracePrinting = settings.ReadInteger(QStringLiteral("Druck"), QStringLiteral("TracePrinting"), 0);
  RunOptions.remoteSession = IsRemoteSession();
}

TPrintJobDialog::~TPrintJobDialog() = default;

void TPrintJobDialog::Setup(TDruckJob& job, int mode, bool realPrinter) {
  fIsRealPrinter = realPrinter;
  GroupBox4->setVisible(true);
  ComboBox1->setEnabled(realPrinter);
  BitBtn2->setEnabled(realPrinter);
  if (!realPrinter) {
    OKBtn->setText(QStringLiteral("Erstellen"));
    setWindowTitle(QStringLiteral("PDF erstellen"));
  }
  fFollow.fResultStatus = -1;
  fFollow.fWasCompleted = false;
  fDruckJob = &job;
  fPrinterOptions->SetJob(&job);
  // Clamps the job's value into the combo box range 0..6, so 9 shows index 6 and -1 shows 0.
  cbSteuercode->setCurrentIndex(std::clamp(job.FormularDoPrintSteuerCodes, 0, 6));
  setWindowTitle(QStringLiteral("Druck von \"") + Q(Cp1252ToUtf8(job.Title())) + QStringLiteral("\""));
  const int docPages = job.AnzahlSeitenDokument();
  // With 5 document pages the range text reads "1-5", and with one or none it reads "1";
  // EditPagesAll does the same with the job's page count.
  EditPages->setText(docPages > 1 ? QStringLiteral("1-%1").arg(docPages) : QStringLiteral("1"));
  EditPagesAll->setText(job.Count() > 1 ? QStringLiteral("1-%1").arg(job.Count()) : QStringLiteral("1"));
  PageControl1->setCurrentIndex(1);
  PageControl1->setCurrentIndex(0);
  FillPageCounts();
  // Modes 1–3 preset the choice: 1 all documents, 2 every page of this document, 3 the active page
  // of this document. The copies tab is hidden and no document rows are filled. The page-count tab
  // appears only with at least two entries.
  if (mode >= 1 && mode <= 3) {
    RBAllDoc->setChecked(mode == 1);
    RBThisDoc->setChecked(mode != 1);
    RBThisDocAll->setChecked(mode == 2);
    RBThisDocActive->setChecked(mode == 3);
    fDoCopies = false;
    PageControl1->setTabVisible(PageControl1->indexOf(ExemplareSheet), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSeitenImDokument),
                                cbAnzSeitenDok->count() >= 2);
    return;
  }
  fDoCopies = true;
  FillDocumentRows();
  PageControl1->setTabVisible(PageControl1->indexOf(ExemplareSheet), true);
  const bool counts = cbAnzSeitenDok->count() >= 2;
  PageControl1->setTabVisible(PageControl1->indexOf(TabSeitenImDokument), counts);
  if (counts) PageControl1->setCurrentWidget(TabSeitenImDokument);
  // cbPrintAll is enabled only when some form has FormularDoPrint false, and it always starts
  // unchecked; null entries are skipped.
  bool previewOnly = false;
  for (const auto& form : job.FormularList())
    if (form && !form->FormularDoPrint()) previewOnly = true;
  cbPrintAll->setChecked(false);
  cbPrintAll->setEnabled(previewOnly);
  Label6->setEnabled(previewOnly);
  RadioLogic();
}

// Sub-choices are enabled only under "this document", and EditPages needs the pages choice. In the
// full form the copies tab shows only for all documents or every page of this document.
void TPrintJobDialog::RadioLogic() {
  if (fDisable) return;
  const bool thisDoc = RBThisDoc->isChecked();
  for (QRadioButton* b : {RBThisDocAll, RBThisDocActive, RBThisDocPages}) b->setEnabled(thisDoc);
  EditPages->setEnabled(RBThisDocPages->isEnabled() && RBThisDocPages->isChecked());
  if (fDoCopies)
    PageControl1->setTabVisible(PageControl1->indexOf(ExemplareSheet),
                                RBAllDoc->isChecked() || (thisDoc && RBThisDocAll->isChecked()));
  EditPagesAll->setEnabled(RBAllDocPages->isChecked());
}

// Jobs with the same title share one template key; with no job the title part is empty.
QString TPrintJobDialog::TemplateKey() const {
  const std::string title = fDruckJob ? Cp1252ToUtf8(fDruckJob->Title()) : std::string();
  return QString::fromLatin1(kPrintModuleKey) + QStringLiteral("\\Druck\\") + Q(title);
}

// Sections Doc1, Doc2… follow row position, so the stored choices go with the row order, not the
// document. Copies default to 1 and the print flag to true. Each row keeps its first page under
// kRowPage for Selection and ActivateSelectedRow. The arrow icon marks the active row, and
// Selection reads it back from the icon.
void TPrintJobDialog::FillDocumentRows() {
  LV_Document->clear();
  if (!fDruckJob) return;
  TRegistrySettings tpl(TemplateKey());
  const std::vector<TDocumentRow> rows = DocumentRows(*fDruckJob);
  int n = 0;
  for (const TDocumentRow& r : rows) {
    ++n;
    const QString section = QStringLiteral("Doc%1").arg(n);
    auto* item = new QTreeWidgetItem(LV_Document);
    item->setData(kColDocument, kRowPage, QVariant::fromValue(static_cast<void*>(r.firstPage)));
    item->setText(kColDocument, Q(Cp1252ToUtf8(r.firstPage->PageName())));
    if (r.active) item->setIcon(kColDocument, style()->standardIcon(QStyle::SP_ArrowRight));
    item->setText(kColPages, QString::number(r.firstPage->DocumentGesamtPages()));
    item->setText(kColCopies, QString::number(tpl.ReadInteger(section, QStringLiteral("Exemplare"), 1)));
    item->setTextAlignment(kColPages, Qt::AlignRight);
    item->setTextAlignment(kColCopies, Qt::AlignRight);
    // Rows are checkable but not editable in place.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(kColDocument, tpl.ReadBool(section, QStringLiteral("Print"), true) ? Qt::Checked : Qt::Unchecked);
  }
  PageControl1->setTabText(PageControl1->indexOf(ExemplareSheet), QStringLiteral("Kopien"));
}

void TPrintJobDialog::SaveTemplate() {
  TRegistrySettings tpl(TemplateKey());
  for (int i = 0; i < LV_Document->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = LV_Document->topLevelItem(i);
    const QString section = QStringLiteral("Doc%1").arg(i + 1);
    tpl.WriteBool(section, QStringLiteral("Print"), item->checkState(kColDocument) == Qt::Checked);
    // Copies text that is not a number is stored as 0, because toInt returns 0.
    tpl.WriteInteger(section, QStringLiteral("Exemplare"), item->text(kColCopies).toInt());
  }
  tpl.Sync();
}

// Adds one checked entry per page count, storing pages and documents in UserRole and UserRole+1
// for Selection. For example, 3 pages in 2 documents reads "Dokumente mit 3 Seiten  (2
// Dokumente)".
void TPrintJobDialog::FillPageCounts() {
  cbAnzSeitenDok->clear();
  if (!fDruckJob) return;
  for (const TPageCountEntry& e : PageCountEntries(*fDruckJob)) {
    const QString text = QStringLiteral("Dokumente mit %1 Seiten  (%2 Dokument%3)")
                             .arg(e.pages)
                             .arg(e.documents)
                             .arg(e.documents > 1 ? QStringLiteral("e") : QString());
    auto* item = new QListWidgetItem(text, cbAnzSeitenDok);
    item->setData(Qt::UserRole, e.pages);
    item->setData(Qt::UserRole + 1, e.documents);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

TPrintSelection TPrintJobDialog::Selection() const {
  TPrintSelection s;
  // The radio buttons are tested in this order, and ThisDocPages is the fallback when none of the
  // others is checked.
  if (RBAllDocPages->isChecked())
    s.choice = TPrintChoice::AllDocPages;
  else if (RBAllDoc->isChecked())
    s.choice = TPrintChoice::AllDocuments;
  else if (RBThisDocAll->isChecked())
    s.choice = TPrintChoice::ThisDocAll;
  else if (RBThisDocActive->isChecked())
    s.choice = TPrintChoice::ThisDocActive;
  else
    s.choice = TPrintChoice::ThisDocPages;
  s.withDocumentRows = fDoCopies;
  // Rows are collected even when fDoCopies is false; withDocumentRows tells the planner whether to
  // use them.
  for (int i = 0; i < LV_Document->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = LV_Document->topLevelItem(i);
    TDocumentRow r;
    r.firstPage = static_cast<TPage*>(item->data(kColDocument, kRowPage).value<void*>());
    r.checked = item->checkState(kColDocument) == Qt::Checked;
    r.copies = item->text(kColCopies).toInt();
    r.active = !item->icon(kColDocument).isNull();
    s.rows.push_back(r);
  }
  s.singleCopy = CB_Single->isChecked();
  s.editPages = EditPages->text().toStdString();
  s.editPagesAll = EditPagesAll->text().toStdString();
  for (int i = 0; i < cbAnzSeitenDok->count(); ++i) {
    const QListWidgetItem* item = cbAnzSeitenDok->item(i);
    s.pageCounts.push_back({item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toInt(),
                            item->checkState() == Qt::Checked});
  }
  return s;
}

void TPrintJobDialog::RowSelected() {
  QTreeWidgetItem* item = LV_Document->currentItem();
  if (!item) return;
  UpDown1->setValue(item->text(kColCopies).toInt());
  Edit1->setText(item->text(kColCopies));
  for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(UpDown1)})
    w->setEnabled(true);
}

// Non-numbers and unchanged values are ignored. A count of 0 or below unchecks the row, and a
// positive count checks it. The spin box follows only for values inside its range.
void TPrintJobDialog::CopiesEdited(const QString& text) {
  QTreeWidgetItem* item = LV_Document->currentItem();
  if (!item) return;
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n == item->text(kColCopies).toInt()) return;  // not a number: ignored
  item->setText(kColCopies, QString::number(n));
  item->setCheckState(kColDocument, n > 0 ? Qt::Checked : Qt::Unchecked);
  if (n >= UpDown1->minimum() && n <= UpDown1->maximum()) UpDown1->setValue(n);
}

void TPrintJobDialog::ActivateSelectedRow() {
  QTreeWidgetItem* item = LV_Document->currentItem();
  if (!item || !fDruckJob) return;
  auto* first = static_cast<TPage*>(item->data(kColDocument, kRowPage).value<void*>());
  const int index = fDruckJob->IndexOf(first);
  // SetSeite is 1-based, hence index + 1. A page not found in the job leaves the current page
  // unchanged, but the arrow still moves.
  if (index >= 0) fDruckJob->SetSeite(index + 1);
  for (int i = 0; i < LV_Document->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = LV_Document->topLevelItem(i);
    it->setIcon(kColDocument, it == item ? style()->standardIcon(QStyle::SP_ArrowRight) : QIcon());
  }
}

// how > 0 checks every row, how < 0 inverts each row, and 0 unchecks them all. Updates are
// suspended so the list repaints once.
void TPrintJobDialog::CheckAllRows(int how) {
  LV_Document->setUpdatesEnabled(false);
  for (int i = 0; i < LV_Document->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = LV_Document->topLevelItem(i);
    const bool on = how > 0 || (how < 0 && it->checkState(kColDocument) != Qt::Checked);
    it->setCheckState(kColDocument, on ? Qt::Checked : Qt::Unchecked);
  }
  LV_Document->setUpdatesEnabled(true);
}

void TPrintJobDialog::CheckToEnd() {
  QTreeWidgetItem* item = LV_Document->currentItem();
  if (!item) return;
  LV_Document->setUpdatesEnabled(false);
  // Checks from the current row to the last; rows above it keep their state.
  for (int i = LV_Document->indexOfTopLevelItem(item); i < LV_Document->topLevelItemCount(); ++i)
    LV_Document->topLevelItem(i)->setCheckState(kColDocument, Qt::Checked);
  LV_Document->setUpdatesEnabled(true);
}

namespace {
// A function-local static, so one hook is shared by every dialog and set through
// SetSteuercodeHook.
std::function<void(int)>& SteuercodeHook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void TPrintJobDialog::SetSteuercodeHook(std::function<void(int)> hook) { SteuercodeHook() = std::move(hook); }

void TPrintJobDialog::SteuercodeChanged(int index) {
  // Nothing happens without a job or when the value is unchanged. The hook runs before the
  // repaint, repaint errors are swallowed, and the registry is written only when its value
  // differs.
  if (!fDruckJob || index == fDruckJob->FormularDoPrintSteuerCodes) return;
  fDruckJob->FormularDoPrintSteuerCodes = index;
  if (SteuercodeHook()) SteuercodeHook()(index);
  try {
    fDruckJob->Repaint();
  } catch (...) {
  }
  TRegistrySettings settings(QString::fromLatin1(kPrintModuleKey));
  if (settings.ReadInteger(QStringLiteral("Druck"), QStringLiteral("Steuercodes"), 0) != index) {
    settings.WriteInteger(QStringLiteral("Druck"), QStringLiteral("Steuercodes"), index);
    settings.Sync();
  }
}

void TPrintJobDialog::RefreshDuplex() {
  TDuplexState s;
  try {
    // If the printer query throws, a default TDuplexState is used.
    s = Printer().DuplexState();
  } catch (...) {
  }
  cbDuplex->setEnabled(s.supported);
  cbDuplex->setChecked(s.on);
}

void TPrintJobDialog::PrinterChanged(int index) {
  // A negative index comes from a cleared combo box and is ignored. Even when SetPrinterIndex
  // fails, duplex, options and queue status are refreshed.
  if (index < 0) return;
  try {
    Printer().SetPrinterIndex(index);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  RefreshDuplex();
  fPrinterOptions->Refresh();
  ShowQueueAnswer();
}

namespace {

// A null answer means still querying, and an unanswered one means the printer does not reply.
// State 5 and state 4 get their own texts, and every other state reads as ready. The plural "e" is
// added for more than one document.
QString QueueAnswerText(const TZQQueueAnswer* a) {
  if (!a) return QStringLiteral("Status: wird abgefragt ...");
  if (!a->FAnswered) return QStringLiteral("Status: Drucker antwortet nicht");
  const TQueueInfo& q = a->FQueue;
  QString status = q.state == 5   ? QStringLiteral("Angehalten")
                   : q.state == 4 ? QStringLiteral("Druckt")
                                  : QStringLiteral("Bereit");
  if (!q.accepting) status += QStringLiteral("; nimmt keine Aufträge an");
  if (a->FJobCount > 0)
    status += QStringLiteral("; %1 Dokument%2 in Warteschlange")
                  .arg(a->FJobCount)
                  .arg(a->FJobCount > 1 ? QStringLiteral("e") : QString());
  return QStringLiteral("Status: ") + status + QStringLiteral("\nTyp: ") + Q(q.makeAndModel) +
         QStringLiteral("\nOrt: ") + Q(q.location) + QStringLiteral("\nKommentar: ") + Q(q.info);
}

}  // namespace

void TPrintJobDialog::ShowQueueAnswer() {
  const QString name = ComboBox1->currentText();
  if (name.isEmpty()) {
    lblWarteschlange->setText(QString());
    return;
  }
  lblWarteschlange->setText(QueueAnswerText(FMonitor ? FMonitor->QueueAnswer(name.toStdString()) : nullptr));
}

// Errors while presetting the Qt printer are ignored. After acceptance the printer list is
// refreshed and the chosen queue is selected if listed. The combo box change also runs
// PrinterChanged, and the duplex choice is then applied.
void TPrintJobDialog::PrinterSetup() {
  // The system's printer setup: Qt's print dialog on the selected queue.
  QPrinter qp;
  try {
    qp.setPrinterName(Q(Printer().PrinterName()));
    qp.setDuplex(Printer().DuplexState().on ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
  } catch (...) {
  }
  QPrintDialog dlg(&qp, this);
  dlg.setOptions({});
  if (dlg.exec() != QDialog::Accepted) return;
  try {
    Printer().Refresh();
    const int index = Printer().IndexOf(qp.printerName().toStdString());
    if (index >= 0) {
      Printer().SetPrinterIndex(index);
      ComboBox1->setCurrentIndex(index);
    }
    Printer().SetDuplex(qp.duplex() != QPrinter::DuplexNone);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  RefreshDuplex();
  fPrinterOptions->Refresh();
  try {
    if (fDruckJob) fDruckJob->Repaint();
  } catch (...) {
  }
}

// Hides the buttons and tabs and shows the progress panel; fDisable keeps RadioLogic from touching
// the controls.
void TPrintJobDialog::LockControls() {
  fDisable = true;
  for (QWidget* w : {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(BitBtn2)}) {
    w->setEnabled(false);
    w->hide();
  }
  PageControl1->setEnabled(false);
  PageControl1->hide();
  PrintPanel->setEnabled(true);
  PrintPanel->show();
}

void TPrintJobDialog::ShowRunView(const TPrintRun& run) {
  const TPrintRunView& v = run.View;
  const TJobStatusView& f = fFollow.View;
  CapLabel->setText(Q(v.caption));
  BtnPrintCancel->setText(Q(v.cancelCaption));
  BtnPrintCancel->setEnabled(f.cancelEnabled);
  if (Label17->text() != Q(v.progressText)) Label17->setText(Q(v.progressText));
  // The progress maximum is at least 1, and the position is clamped to it.
  Gauge1->setMaximum(std::max(1, v.progressMax));
  Gauge1->setValue(std::min(v.progressPos, Gauge1->maximum()));
  PreviewPanel->setVisible(v.statusPanelVisible || v.spyButtonVisible);
  btnSpy->setVisible(v.spyButtonVisible);
  Label10->setText(Q(f.status));
  const QString colour = f.warning ? QStringLiteral("color: maroon") : QString();
  Label12->setStyleSheet(colour);
  Label13->setStyleSheet(colour);
  Label12->setText(Q(f.totalPages));
  Label13->setText(Q(f.pagesPrinted));
  Label14->setText(Q(f.spoolSize));
  Label15->setText(Lines(f.infoNames));
  Label1->setText(Lines(f.infoValues));
  PaintSpaceStrip(run);
}

void TPrintJobDialog::PaintSpaceStrip(const TPrintRun& run) {
  if (!run.SpaceWatch()) return;
  // The strip is the panel width minus 20, but at least 80: a 300 panel gives 280, a 90 panel
  // gives 80. A failed copy keeps the previous picture.
  run.SpaceWatch()->SetWidth(std::max(PrintPanel->width() - 20, 80));
  QImage strip;
  if (run.SpaceWatch()->TryCopyStrip(strip)) {
    PaintBox2->setPixmap(QPixmap::fromImage(strip));
    PaintBox2->show();
  }
}

TPrintRunState TPrintJobDialog::StartPrint() {
  // Returns the previous result when there is no job or a run is already active. Controls locked
  // here are not unlocked afterwards.
  if (!fDruckJob || fRunning) return fResult;
  fRunning = true;
  LockControls();
  TPrintRun run(*fDruckJob, fFollow);
  run.Options = RunOptions;
  run.Options.realPrinter = fIsRealPrinter;
  run.Options.printAllForms = cbPrintAll->isEnabled() && cbPrintAll->isChecked();
  run.Monitor = FMonitor.get();
  // run is captured by reference, which holds because run lives until Execute returns.
  run.OnViewChanged = [this, &run] { ShowRunView(run); };
  run.OnMonitorTick = [this] {
    raise();
    activateWindow();
  };
  // Resets fRunning on every return path, including exceptions.
  struct TRunning {
    bool& flag;
    ~TRunning() { flag = false; }
  } running{fRunning};
  const TPrintSelection sel = Selection();
  const std::string title = SpoolTitle(fDruckJob->Title(), sel.pageCounts);
  const TPrintPlan plan = PlanPages(*fDruckJob, sel);
  bool anyPage = false;
  for (const TPrintStep& step : plan.steps) anyPage = anyPage || step.page;
  // Only a plan with no errors and no page counts as nothing to print; a plan with errors still
  // goes to Execute.
  if (plan.errors.empty() && !anyPage) {
    // nothing the choice and the page-count filter let through
    ShowError("Nichts zu Drucken!\rDie Auswahl und die Seitenzahl-Filter lassen keine Seite übrig.");
    fResult = TPrintRunState::NothingToPrint;
    return fResult;
  }
  fResult = run.Execute(plan, title);
  ShowRunView(run);
  return fResult;
}

void TPrintJobDialog::closeEvent(QCloseEvent* e) {
  // While the job is followed the close button ends the following, as
  // "Überwachung beenden" does; the window closes when the run is over.
  if (btnSpy->isVisible()) {
    fFollow.StopMonitoring();
    e->ignore();
    return;
  }
  // Also refused while a printer job or a run is active.
  if (Printer().Printing() || fRunning) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TPrintJobDialog::reject() {
  // Cancel and Escape are refused as well while printing.
  if (Printer().Printing() || fRunning) return;
  QDialog::reject();
}

TPrintRunState TPrintJobDialog::Print(TDruckJob& job, int mode, bool realPrinter, QWidget* parent) {
  TPrintJobDialog dlg(parent);
  dlg.Setup(job, mode, realPrinter);
  // Modes 1–3 print at once without waiting for the user, and the dialog is destroyed when Print
  // returns. Any other mode runs the dialog, where OK starts printing.
  if (mode >= 1 && mode <= 3) {
    // Modal as the dialog of mode 0: nothing else of the program can change
    // or free the job while it is printed.
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    dlg.StartPrint();
    return dlg.Result();
  }
  dlg.exec();
  return dlg.Result();
}

}  // namespace kesp
