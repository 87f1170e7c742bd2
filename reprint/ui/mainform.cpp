/*
 * Main window of the reprint wizard. Six stacked pages choose a client, a date range, users,
 * document types and optionally a slice, and then show the loaded documents. Next first runs
 * LeavePage for the current page, which opens the client database or stores that page's input in
 * Query as an SQL piece. After the page change, EnterPage refills the new page from the database
 * or starts the loading. Query, the two connections and the flags fLoading, fStopRequested and
 * fCloseAfterLoad are shared by these steps, and OpenSelection drives the same Next steps for
 * preset batch options.
 */
#include "reprint/ui/mainform.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/appparams.h"
#include "common/settings.h"
#include "common/shutdown.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "reprint/ui/calendarrange.h"
#include "reprint/daterange.h"
#include "reprint/dberror.h"
#include "reprint/load/externalpictures.h"
#include "reprint/memoryusage.h"
#include "reprint/ui/jobviewer.h"
#include "reprint/ui/logindialog.h"
#include "reprint/ui/wizardpagecontrol.h"
#include "reprint/ui/uifont.h"

namespace kesp {

namespace rs = reprintsettings;

namespace {

// Item data role that keeps the type number on each type-list row, since the row's text is the
// caption "name (typ)".
constexpr int kTypeRole = Qt::UserRole + 1;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A checkable two-column list ("Nutzer", "Anzahl Dokumente").
QTreeWidget* CheckList(QWidget* parent) {
  // Used for both the user and the type list, so both show the header "Nutzer"; sorting happens
  // only through the sortItems calls after each fill.
  auto* t = new QTreeWidget(parent);
  t->setColumnCount(2);
  t->setHeaderLabels({Text("Nutzer"), Text("Anzahl Dokumente")});
  t->setRootIsDecorated(false);
  t->setSortingEnabled(false);
  t->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  return t;
}

void CheckAll(QTreeWidget* t, bool checked) {
  // Every setCheckState emits itemChanged, so the checked-count label follows each row.
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    t->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QWidget* CheckButtons(QTreeWidget* list, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  auto* none = new QPushButton(Text("Alle abwählen"), box);
  auto* all = new QPushButton(Text("Alle auswählen"), box);
  none->setObjectName(QStringLiteral("ButtonNone"));
  all->setObjectName(QStringLiteral("ButtonAll"));
  QObject::connect(none, &QPushButton::clicked, list, [list] { RunGuarded([list] { CheckAll(list, false); }); });
  QObject::connect(all, &QPushButton::clicked, list, [list] { RunGuarded([list] { CheckAll(list, true); }); });
  l->addWidget(none);
  l->addWidget(all);
  l->addStretch();
  return box;
}

// The client list: "Nr" centred.
class TClientListModel : public QSqlQueryModel {
 public:
  using QSqlQueryModel::QSqlQueryModel;
  QVariant data(const QModelIndex& index, int role) const override {
    // Centres the client number column; every other role and column comes from the query.
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignCenter);
    return QSqlQueryModel::data(index, role);
  }
};

// "3 von 7 ausgewählt" under a checkable list: rows that came back
// unchecked (after a wider date range) do not go unnoticed.
void UpdateCheckedCount(QTreeWidget* list, QLabel* label) {
  int checked = 0;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->checkState(0) == Qt::Checked) ++checked;
  label->setText(QStringLiteral("%1 von %2 ausgewählt").arg(checked).arg(list->topLevelItemCount()));
}

QLabel* CheckedCountLabel(QTreeWidget* list, QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Recounts on every item change and once right away, so an empty list starts as "0 von 0
  // ausgewählt".
  QObject::connect(list, &QTreeWidget::itemChanged, label, [list, label] { UpdateCheckedCount(list, label); });
  UpdateCheckedCount(list, label);
  return label;
}

}  // namespace

// Mixes the highlight colour halfway with white, then moves each channel 10 % toward the grey
// value of that mix (weights 0.3, 0.59, 0.11). Example: (0, 120, 215) becomes (127.5, 187.5, 235)
// with grey 174.725, and the result is (132, 186, 229).
QColor TForm1::HeaderColour(const QColor& caption) {
  const double m[3] = {(caption.red() + 255) / 2.0, (caption.green() + 255) / 2.0, (caption.blue() + 255) / 2.0};
  const double g = 0.3 * m[0] + 0.59 * m[1] + 0.11 * m[2];
  auto channel = [&](double v) {
    // halves to the even neighbour, as everywhere in the program
    return std::clamp(static_cast<int>(std::nearbyint(0.9 * v + 0.1 * g)), 0, 255);
  };
  return QColor(channel(m[0]), channel(m[1]), channel(m[2]));
}

// BuildUi must run before CreateSteps, which fills and reads the widgets built there.
TForm1::TForm1(TApplicationParamList& args, TRegistrySettings& settings, TLoginPrompt prompt, QWidget* parent,
               const QString& masterDatabase)
    : QMainWindow(parent), fArgs(args), fSettings(settings), fPrompt(std::move(prompt)), fMasterName(masterDatabase) {
  // Without a prompt from the caller, the login dialog is used, modal on this window.
  if (!fPrompt) fPrompt = DialogLoginPrompt(this);
  setWindowTitle(Text("Nachdruck aus KESP"));
  ConfigurePictureCache(CacheList);
  BuildUi();
  CreateSteps();
  // Refreshes the memory figure in the header every 5 s, and once right away below.
  Timer1.setInterval(5000);
  connect(&Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { UpdateMemoryDisplay(); }); });
  Timer1.start();
  UpdateMemoryDisplay();
}

TForm1::~TForm1() {
  // The job's ExternalGrafikEvent is cleared before the picture source is released, the same order
  // as in ClientRowChanged.
  if (fViewer) fViewer->Job().ExternalGrafikEvent = nullptr;
  fPictures.reset();
}

// ------------------------------------------------------------------ layout

QWidget* TForm1::PageWithHeader(const QString& name, const QString& header, QWidget* body) {
  // Each page gets a bold header label, collected in PageHeaders for ApplyHeaderColours; the body
  // is reparented into the page and takes all spare height.
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  auto* head = new QLabel(QStringLiteral(" ") + header, page);
  head->setObjectName(name + QStringLiteral("Header"));
  head->setAutoFillBackground(true);
  QFont f = head->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.3);
  head->setFont(f);
  PageHeaders.push_back(head);
  l->addWidget(head);
  body->setParent(page);
  l->addWidget(body, 1);
  return page;
}

QWidget* TForm1::BuildClientPage() {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  ClientGrid = new QTableView(body);
  ClientGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ClientGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ClientGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ClientGrid->verticalHeader()->hide();
  // The model stays unattached to the grid until CreateSteps has run its query.
  IBQuery1 = new TClientListModel(this);
  l->addWidget(ClientGrid);
  return PageWithHeader(QStringLiteral("TabSheet4"), Text("Auswahl Mandant"), body);
}

QWidget* TForm1::BuildDatePage() {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  RadioDocumentDate = new QRadioButton(Text("Dokumentendatum (z.B. Bescheiddatum)"), body);
  RadioCreationDate = new QRadioButton(Text("Tatsächliches Erstellungsdatum"), body);
  // Document date is preselected; LeavePage reads these buttons when the date page is left.
  RadioDocumentDate->setChecked(true);
  auto* group = new QButtonGroup(body);
  group->addButton(RadioDocumentDate);
  group->addButton(RadioCreationDate);
  l->addWidget(RadioDocumentDate);
  l->addWidget(RadioCreationDate);
  auto* note = new QLabel(Text("Nicht alle Dokumente verfügen über ein eingenes Erstellungsdatum. \r\nz.B. "
                               "Fibu-Buchungserfassungsprotokoll oder Anschreiben gelten immer am Drucktag als "
                               "erstellt.")
                              .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                          body);
  note->setWordWrap(true);
  l->addWidget(note);
  CalendarRange1 = new TCalendarRange(body);
  l->addWidget(CalendarRange1, 1);
  auto* range = new QHBoxLayout;
  StartDate = new QDateEdit(body);
  // Times default to the whole day, 00:00:00 to 23:59:59; calendar changes touch only the date
  // edits, so chosen times stay.
  StartTime = new QTimeEdit(QTime(0, 0, 0), body);
  EndDate = new QDateEdit(body);
  EndTime = new QTimeEdit(QTime(23, 59, 59), body);
  for (QDateEdit* d : {StartDate, EndDate}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {StartTime, EndTime}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  range->addWidget(StartDate);
  range->addWidget(StartTime);
  range->addWidget(new QLabel(Text("bis"), body));
  range->addWidget(EndDate);
  range->addWidget(EndTime);
  range->addStretch();
  l->addLayout(range);
  // Calendar changes are copied into the date edits, but the edits do not feed back into the
  // calendar; LeavePage reads only the edits.
  connect(CalendarRange1, &TCalendarRange::OnChange, this, [this] { RunGuarded([this] { CalendarChanged(); }); });
  return PageWithHeader(QStringLiteral("TabSheet1"), Text("Auswahl Datums- und Zeitbereich"), body);
}

QWidget* TForm1::BuildUserPage() {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  UserList = CheckList(body);
  l->addWidget(UserList, 1);
  l->addWidget(CheckedCountLabel(UserList, body, QStringLiteral("UserCount")));
  l->addWidget(CheckButtons(UserList, body));
  return PageWithHeader(QStringLiteral("TabSheet2"), Text("Nur Auswahl Dokumenten von Usern...."), body);
}

QWidget* TForm1::BuildTypePage() {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  TypeList = CheckList(body);
  l->addWidget(TypeList, 1);
  l->addWidget(CheckedCountLabel(TypeList, body, QStringLiteral("TypeCount")));
  l->addWidget(CheckButtons(TypeList, body));
  auto* size = new QGroupBox(Text("Max. Jobgröße"), body);
  auto* sl = new QHBoxLayout(size);
  JobSizeSpin = new QSpinBox(size);
  // Job size runs from 1,000 to 1,000,000 in steps of 1,000; the spin box clamps any value set
  // outside this range.
  JobSizeSpin->setRange(1000, 1000000);
  JobSizeSpin->setSingleStep(1000);
  JobSizeSpin->setValue(10000);
  JobSizeSpin->setGroupSeparatorShown(true);
  if (auto* edit = JobSizeSpin->findChild<QLineEdit*>()) edit->setReadOnly(true);  // only the buttons change it
  sl->addWidget(JobSizeSpin);
  auto* sizeNote = new QLabel(Text("Splitt nach je X-Dokumenten je Druckjob. Abhängig vom Inhalt können\r\nggf. mehr "
                                   "als 10.000 Dokumente nicht mehr verarbeitet werden.\r\n")
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .trimmed(),
                              size);
  sl->addWidget(sizeNote, 1);
  l->addWidget(size);
  auto* order = new QGroupBox(Text("Sortierung"), body);
  auto* ol = new QHBoxLayout(order);
  SortOrder = new QComboBox(order);
  SortOrder->addItems(SortOrderCaptions());
  SortOrder->setPlaceholderText(Text("Sortierung nach..."));
  // No sort order until the settings supply one; LoadDocuments refuses index -1.
  SortOrder->setCurrentIndex(-1);
  ol->addWidget(SortOrder, 1);
  l->addWidget(order);
  return PageWithHeader(QStringLiteral("TabSheet3"), Text("Nur Auswahl von Dokumenttypen"), body);
}

QWidget* TForm1::BuildSlicePage() {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->addWidget(new QLabel(Text("Der Druckumfang ist ggf. zu groß und muss in mehreren Teilen geladen werden!"), body));
  // Filled by CountAndSlice; Back and LoadDocuments use its item count to tell whether the result
  // was split.
  ListBoxBereich = new QListWidget(body);
  l->addWidget(ListBoxBereich, 1);
  return PageWithHeader(QStringLiteral("TabSheet6"), Text("Festlegen Druckbereich"), body);
}

QWidget* TForm1::BuildDocumentPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  StatusPanel = new QWidget(page);
  auto* sl = new QVBoxLayout(StatusPanel);
  StatusText = new QLabel(StatusPanel);
  ProgressBar = new QProgressBar(StatusPanel);
  // Range 0..0 shows a busy bar until SetProgressMax sets a maximum.
  ProgressBar->setRange(0, 0);
  ProgressBar->setValue(0);
  ButtonStopLoad = new QPushButton(Text("Abbrechen"), StatusPanel);
  ButtonStopLoad->setObjectName(QStringLiteral("ButtonStopLoad"));
  connect(ButtonStopLoad, &QPushButton::clicked, this, [this] {
    // Only sets the flag and disables the button; LoadDocuments clears the flag and enables the
    // button again at the next load.
    fStopRequested = true;
    ButtonStopLoad->setEnabled(false);
  });
  sl->addWidget(StatusText);
  sl->addWidget(ProgressBar);
  sl->addWidget(ButtonStopLoad, 0, Qt::AlignLeft);
  sl->addStretch();
  l->addWidget(StatusPanel);
  // Hidden except during LoadDocuments, when it takes the viewer's place.
  StatusPanel->hide();
  fViewer = CreateJobViewer(page);
  l->addWidget(fViewer->Widget(), 1);
  return PageWithHeader(QStringLiteral("TabSheet5"), Text("Dokumente"), page);
}

void TForm1::BuildUi() {
  auto* central = new QWidget(this);
  auto* l = new QVBoxLayout(central);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);

  HeaderBand = new QFrame(central);
  HeaderBand->setObjectName(QStringLiteral("HeaderBand"));
  HeaderBand->setFixedHeight(64);
  HeaderBand->setStyleSheet(QStringLiteral(
      "#HeaderBand { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 palette(highlight), "
      "stop:1 palette(window)); }"));
  auto* hl = new QHBoxLayout(HeaderBand);
  auto* titles = new QVBoxLayout;
  auto* caption = new QLabel(Text(" KESP"), HeaderBand);
  QFont cf = caption->font();
  cf.setBold(true);
  cf.setPointSizeF(cf.pointSizeF() * 1.8);
  caption->setFont(cf);
  titles->addWidget(caption);
  titles->addWidget(new QLabel(Text("Nachdruck von Dokumenten nach Zeitraum"), HeaderBand));
  hl->addLayout(titles);
  hl->addStretch();
  MemoryLabel = new QLabel(HeaderBand);
  MemoryLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hl->addWidget(MemoryLabel);
  l->addWidget(HeaderBand);

  // Pages are added in the order of the kPage indices used with currentIndex: client, date, users,
  // types, slices, documents.
  WizardPageControl1 = new TWizardPageControl(central);
  WizardPageControl1->addWidget(BuildClientPage());
  WizardPageControl1->addWidget(BuildDatePage());
  WizardPageControl1->addWidget(BuildUserPage());
  WizardPageControl1->addWidget(BuildTypePage());
  WizardPageControl1->addWidget(BuildSlicePage());
  WizardPageControl1->addWidget(BuildDocumentPage());
  // Runs after every page change, including GoToPage jumps, so entering a page always refills it.
  WizardPageControl1->AfterPageChange = [this] { EnterPage(); };
  l->addWidget(WizardPageControl1, 1);

  auto* footer = new QWidget(central);
  auto* fl = new QHBoxLayout(footer);
  Button5 = new QPushButton(Text("Versionsaktualisierung"), footer);
  ButtonBack = new QPushButton(Text("&Zurück"), footer);
  ButtonNext = new QPushButton(Text("&Weiter"), footer);
  fl->addWidget(Button5);
  fl->addStretch();
  fl->addWidget(ButtonBack);
  fl->addWidget(ButtonNext);
  l->addWidget(footer);
  connect(ButtonNext, &QPushButton::clicked, this, [this] { RunGuarded([this] { Next(); }); });
  connect(ButtonBack, &QPushButton::clicked, this, [this] { RunGuarded([this] { Back(); }); });
  // The version update is refused while a load or a print run holds the job.
  connect(Button5, &QPushButton::clicked, this, [this] {
    RunGuarded([this] {
      if (!JobFree()) return;
      if (OnVersionUpdate) OnVersionUpdate(this);
      else ShowInfo("Die Versionsaktualisierung ist in dieser Installation nicht eingerichtet.");
    });
  });
  setCentralWidget(central);
}

void TForm1::ApplyHeaderColours() {
  const QColor c = HeaderColour(palette().color(QPalette::Active, QPalette::Highlight));
  // Page headers are 6 px lower than the header band, and at least 10 px; with the 64 px band each
  // header is 58 px high.
  const int height = std::max(10, HeaderBand->height() - 6);
  for (QWidget* h : PageHeaders) {
    QPalette p = h->palette();
    p.setColor(QPalette::Window, c);
    h->setPalette(p);
    h->setFixedHeight(height);
  }
}

// ------------------------------------------------------------------ creation

void TForm1::CreateSteps() {
  // 1. font
  ApplyUiFont(this, QString(), -1, fArgs);
  fFontApplied = true;
  // 2. settings
  const int order = fSettings.ReadInteger(QLatin1String(rs::kSection), QLatin1String(rs::kOrder), -1);
  // A stored order outside the combo's items leaves no choice.
  SortOrder->setCurrentIndex(order >= 0 && order < SortOrder->count() ? order : -1);
  // Query keeps the stored job size as read, while the spin box clamps its own copy;
  // Query.SecAnzahl takes the spin value only when the types page is left.
  Query.SecAnzahl = fSettings.ReadInteger(QLatin1String(rs::kSection), QLatin1String(rs::kMaxDocsSection), 10000);
  JobSizeSpin->setValue(Query.SecAnzahl);
  // 3. header colours
  ApplyHeaderColours();
  // 8. (first, so that a failing connection leaves a usable calendar)
  const QDate today = QDate::currentDate();
  CalendarRange1->SetStartYear(FirstCalendarYear(today));
  CalendarRange1->SetEndYear(LastCalendarYear(today));
  // The calendar starts on the current quarter. SetSelStart and SetSelEnd emit no OnChange, so the
  // date edits are set directly.
  const TDateRange quarter = QuarterOf(today);
  CalendarRange1->SetSelStart(quarter.first);
  CalendarRange1->SetSelEnd(quarter.last);
  StartDate->setDate(quarter.first);
  EndDate->setDate(quarter.last);
  // 4. + 5. database name and connection parameters
  if (fMasterName.isEmpty()) fMasterName = kesp::MasterDatabaseName(fArgs, fSettings);
  fParams = BuildConnectionParams(fArgs, fSettings);
  // 6. first page
  WizardPageControl1->setCurrentIndex(kPageClient);
  // 7. master database and client list
  try {
    // A failing open or query goes to the catch below: the error is shown, and the window stays on
    // the client page with an empty grid.
    fMaster.Open(fMasterName, fParams, fPrompt);
    // PFAD, column 2, is hidden from the grid, but OpenClient reads it as the client database.
    IBQuery1->setQuery(QStringLiteral("select NUMMER, MANDNAME, PFAD from MANDANTEN\norder by 1"), fMaster.Database());
    if (IBQuery1->lastError().isValid()) throw EDatabaseError(IBQuery1->lastError());
    while (IBQuery1->canFetchMore()) IBQuery1->fetchMore();
    // All rows have been fetched at this point, so rowCount covers the whole list for
    // OpenSelection.
    IBQuery1->setHeaderData(0, Qt::Horizontal, Text("Nr"));
    IBQuery1->setHeaderData(1, Qt::Horizontal, Text("Mandantname"));
    ClientGrid->setModel(IBQuery1);
    ClientGrid->hideColumn(2);
    // MANDNAME shown 100 characters wide
    ClientGrid->setColumnWidth(1, ClientGrid->fontMetrics().averageCharWidth() * 100);
    // Connected after setModel, because setting a model gives the view a new selection model.
    connect(ClientGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RunGuarded([this] { ClientRowChanged(); }); });
    // Selecting the first row also runs ClientRowChanged through the signal.
    if (IBQuery1->rowCount() > 0) ClientGrid->selectRow(0);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TForm1::showEvent(QShowEvent* e) {
  // Font and header colours are applied again once the window is shown.
  QMainWindow::showEvent(e);
  ApplyUiFont(this, QString(), -1, fArgs);
  ApplyHeaderColours();
}

void TForm1::SaveSettings() {
  // Stores the current combo index (-1 when none is chosen) and the spin value.
  fSettings.WriteInteger(QLatin1String(rs::kSection), QLatin1String(rs::kOrder), SortOrder->currentIndex());
  fSettings.WriteInteger(QLatin1String(rs::kSection), QLatin1String(rs::kMaxDocsSection), JobSizeSpin->value());
  fSettings.Sync();
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (fLoading) {
    // The load is stopped first; the window closes when it has ended.
    e->ignore();
    // Asks only once. After a yes, fStopRequested suppresses further questions, and
    // fCloseAfterLoad makes the load's cleanup close the window.
    if (!fStopRequested &&
        Ask("Die Dokumente werden noch geladen.\rSoll das Laden abgebrochen und das Programm beendet werden?",
            MsgButtons::YesNo, MsgResult::No) == MsgResult::Yes) {
      fStopRequested = true;
      fCloseAfterLoad = true;
    }
    return;
  }
  // A print run still using the job blocks closing.
  if (fViewer && fViewer->Busy()) {
    e->ignore();
    ShowError("Der Druckjob wird gerade gedruckt. Das Programm kann erst danach beendet werden.");
    return;
  }
  // Settings are saved only when the window really closes.
  RunGuarded([this] { SaveSettings(); });
  QMainWindow::closeEvent(e);
}

bool TForm1::JobFree() {
  // During a load the refusal is silent: the buttons are disabled then, and closing asks
  // separately.
  if (fLoading) return false;
  if (fViewer && fViewer->Busy()) {
    ShowError("Der Druckjob wird gerade gedruckt. Bitte warten Sie, bis der Druck beendet ist.");
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ memory

qint64 TForm1::MemoryUsed() const { return kesp::MemoryUsed(); }
double TForm1::MemoryUsedMB() const { return kesp::MemoryUsedMB(); }

void TForm1::UpdateMemoryDisplay() {
  // Carriage returns in the display text become line breaks for the label.
  MemoryLabel->setText(MemoryDisplayText(MemoryUsedMB(), fMaster.DatabaseName(), fClient.DatabaseName())
                           .replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

// ------------------------------------------------------------------ the wizard

void TForm1::Next() {
  if (!JobFree()) return;
  const int page = WizardPageControl1->currentIndex();
  if (page == kPageDocuments) return;
  try {
    // Errors from LeavePage are shown and keep the wizard on its page; the documents page has no
    // next page.
    LeavePage(page);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  // NextPage triggers EnterPage through AfterPageChange, which may refill a list, count or load.
  WizardPageControl1->NextPage();
}

void TForm1::Back() {
  if (!JobFree()) return;
  const int page = WizardPageControl1->currentIndex();
  // Back from the documents page skips the slice page when there are no slices, since entering it
  // would count and jump forward again.
  if (page == kPageDocuments)
    WizardPageControl1->GoToPage(ListBoxBereich->count() > 0 ? kPageSlices : kPageTypes);
  else if (page > 0)
    WizardPageControl1->PreviousPage();
}

bool TForm1::OpenSelection(const TBatchOptions& o) {
  int row = -1;
  // Looks the client up by its number; with duplicates the last matching row wins.
  for (int i = 0; i < IBQuery1->rowCount(); ++i)
    if (IBQuery1->index(i, 0).data().toInt() == o.client) row = i;
  if (row < 0) {
    ShowError(QStringLiteral("Mandant %1 gibt es nicht.").arg(o.client).toStdString());
    return false;
  }
  ClientGrid->selectRow(row);
  // Advances only from the expected page. A step succeeds when the page changed and no shutdown is
  // pending; an error shown by Next leaves the page unchanged and ends the run.
  const auto step = [this](int from) {
    if (WizardPageControl1->currentIndex() != from) return false;
    Next();
    return WizardPageControl1->currentIndex() != from && !ShutdownPending();
  };
  if (!step(kPageClient)) return false;
  (o.dateKind == TDateKind::CreationDate ? RadioCreationDate : RadioDocumentDate)->setChecked(true);
  // Times come from the options too, replacing the whole-day defaults.
  StartDate->setDate(o.from.date());
  StartTime->setTime(o.from.time());
  EndDate->setDate(o.to.date());
  EndTime->setTime(o.to.time());
  if (!step(kPageDate)) return false;
  // Without a user set, the check marks from the refill stay as they are.
  if (o.users)
    for (int i = 0; i < UserList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = UserList->topLevelItem(i);
      it->setCheckState(0, o.users->contains(it->text(0)) ? Qt::Checked : Qt::Unchecked);
    }
  if (!step(kPageUsers)) return false;
  if (o.types)
    for (int i = 0; i < TypeList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = TypeList->topLevelItem(i);
      // Matched by the type number kept in kTypeRole, not by the caption.
      it->setCheckState(0, o.types->contains(it->data(0, kTypeRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
  // Without a job size in the options, the spin box keeps its value.
  if (o.jobSize) JobSizeSpin->setValue(*o.jobSize);
  SortOrder->setCurrentIndex(o.order);
  if (!step(kPageTypes)) return false;
  // After the types page, either the slice page is current or CountAndSlice has already jumped to
  // the documents and loaded them.
  if (WizardPageControl1->currentIndex() == kPageSlices) {
    // o.slice counts from 1; values out of range select the first or the last slice.
    ListBoxBereich->setCurrentRow(std::clamp(o.slice - 1, 0, ListBoxBereich->count() - 1));
    if (!step(kPageSlices)) return false;
  }
  // Success means the wizard ended on the documents page.
  return WizardPageControl1->currentIndex() == kPageDocuments;
}

void TForm1::LeavePage(int page) {
  switch (page) {
    case kPageClient:
      OpenClient();
      break;
    case kPageDate:
      // Date and time become UTC date-times exactly as entered, with no conversion from local
      // time.
      Query.BuildSqlDate(RadioCreationDate->isChecked() ? TDateKind::CreationDate : TDateKind::DocumentDate,
                         QDateTime(StartDate->date(), StartTime->time(), Qt::UTC),
                         QDateTime(EndDate->date(), EndTime->time(), Qt::UTC));
      break;
    case kPageUsers: {
      std::vector<TUserRow> rows;
      for (int i = 0; i < UserList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = UserList->topLevelItem(i);
        rows.push_back({it->text(0), it->checkState(0) == Qt::Checked});
      }
      Query.BuildSqlUser(rows);
      break;
    }
    case kPageTypes: {
      // The job size enters Query only here, together with the type piece.
      Query.SecAnzahl = JobSizeSpin->value();
      std::vector<TTypeRow> rows;
      for (int i = 0; i < TypeList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = TypeList->topLevelItem(i);
        rows.push_back({it->data(0, kTypeRole).toInt(), it->checkState(0) == Qt::Checked});
      }
      Query.BuildSqlTyp(rows);
      break;
    }
    default:
      break;
  }
}

void TForm1::EnterPage() {
  try {
    switch (WizardPageControl1->currentIndex()) {
      case kPageUsers:
        FillUserList();
        break;
      case kPageTypes:
        // Entering the types page discards earlier slices, so a changed filter is counted anew on
        // the slice page.
        ListBoxBereich->clear();
        FillTypeList();
        break;
      case kPageSlices:
        // Slices from an earlier visit are kept; Back from the documents page relies on this.
        if (ListBoxBereich->count() == 0) CountAndSlice();
        break;
      case kPageDocuments:
        LoadDocuments();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    // Errors are shown, but the new page stays current.
    ShowError(e.what());
  }
}

void TForm1::ClientRowChanged() {
  // the next "Weiter" opens the newly chosen client
  if (fViewer) fViewer->Job().ExternalGrafikEvent = nullptr;
  fPictures.reset();
  // OpenClient calls this too, so opening a client always starts from a closed connection.
  fClient.Close();
}

void TForm1::OpenClient() {
  const QModelIndex current = ClientGrid->currentIndex();
  // Leaving the client page without a current row fails, which keeps the wizard on that page.
  if (!current.isValid()) throw EKespError("Es ist kein Mandant ausgewählt.");
  const QString pfad = IBQuery1->index(current.row(), 2).data().toString();
  ClientRowChanged();
  // Opens the client database named by the hidden PFAD column, with the shared connection
  // parameters and login prompt.
  fClient.Open(pfad, fParams, fPrompt);
}

void TForm1::CalendarChanged() {
  StartDate->setDate(CalendarRange1->SelStart());
  EndDate->setDate(CalendarRange1->SelEnd());
}

void TForm1::FillUserList() {
  // Checked names are remembered before the refill. Example: with A and B checked and a new result
  // of A, B, C, C comes back unchecked. With nothing checked before, every row comes back checked.
  QSet<QString> previously;
  for (int i = 0; i < UserList->topLevelItemCount(); ++i)
    if (UserList->topLevelItem(i)->checkState(0) == Qt::Checked) previously.insert(UserList->topLevelItem(i)->text(0));
  std::vector<TUserCount> users;
  {
    BusyCursor busy;
    users = Query.ListUsers(fClient.Database());  // on failure the list keeps its rows
  }
  UserList->clear();
  for (const TUserCount& u : users) {
    auto* it = new QTreeWidgetItem(UserList, {u.user, FormatCount(u.count)});
    it->setCheckState(0, CheckedAfterRefill(previously, u.user) ? Qt::Checked : Qt::Unchecked);
    it->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Sorted by name after filling, whatever order the query delivered.
  UserList->sortItems(0, Qt::AscendingOrder);
  // The label is recounted after the clear and the sort.
  if (auto* label = findChild<QLabel*>(QStringLiteral("UserCount"))) UpdateCheckedCount(UserList, label);
}

void TForm1::FillTypeList() {
  // Same as FillUserList, keyed by type number; rows sort by caption, so by type name, with
  // unknown types under their placeholder text.
  QSet<qint32> previously;
  for (int i = 0; i < TypeList->topLevelItemCount(); ++i)
    if (TypeList->topLevelItem(i)->checkState(0) == Qt::Checked)
      previously.insert(TypeList->topLevelItem(i)->data(0, kTypeRole).toInt());
  std::vector<TTypeCount> types;
  {
    BusyCursor busy;
    types = Query.ListTypes(fClient.Database());
  }
  TypeList->clear();
  for (const TTypeCount& t : types) {
    auto* it = new QTreeWidgetItem(TypeList, {t.caption, FormatCount(t.count)});
    it->setData(0, kTypeRole, t.typ);
    it->setCheckState(0, CheckedAfterRefill(previously, t.typ) ? Qt::Checked : Qt::Unchecked);
    it->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  TypeList->sortItems(0, Qt::AscendingOrder);
  if (auto* label = findChild<QLabel*>(QStringLiteral("TypeCount"))) UpdateCheckedCount(TypeList, label);
}

void TForm1::CountAndSlice() {
  qint64 n = 0;
  {
    BusyCursor busy;
    n = Query.CountDocuments(fClient.Database());
  }
  // BuildSlices returns nothing when the count fits one job. Example: 25,000 documents with
  // SecAnzahl 10,000 give three slices, ending at 10,000, 20,000 and 25,000; 8,000 give none, and
  // the wizard goes straight to the documents.
  const std::vector<TSlice> slices = BuildSlices(n, Query.SecAnzahl);
  if (slices.empty()) {
    WizardPageControl1->GoToPage(kPageDocuments);  // runs the loading
    return;
  }
  for (const TSlice& s : slices) ListBoxBereich->addItem(s.text);
  // The first slice is preselected.
  ListBoxBereich->setCurrentRow(0);
}

void TForm1::LoadDocuments() {
  const int order = SortOrder->currentIndex();
  if (order < 0) {
    // Back to where the sort order is chosen (a step back to the slice page
    // would count, skip forward and land here again).
    WizardPageControl1->GoToPage(ListBoxBereich->count() > 0 ? kPageSlices : kPageTypes);
    // Thrown after the redirect; EnterPage shows the message.
    throw ENoSortOrder();
  }
  // Slice index -1 loads everything; with slices but no current row, the first slice is used.
  const int sliceIndex = ListBoxBereich->count() > 0 ? std::max(0, ListBoxBereich->currentRow()) : -1;
  // The chosen order is stored at once, not only on close.
  fSettings.WriteInteger(QLatin1String(rs::kSection), QLatin1String(rs::kOrder), order);

  StatusPanel->show();
  fViewer->Widget()->hide();
  // While loading only "Abbrechen" and closing the window (which asks) are
  // open to the operator.
  fLoading = true;
  fStopRequested = false;
  ButtonStopLoad->setEnabled(true);
  for (QWidget* w : {static_cast<QWidget*>(ButtonNext), static_cast<QWidget*>(ButtonBack),
                     static_cast<QWidget*>(Button5)})
    w->setEnabled(false);
  // Restores the buttons, the viewer and the flag on every exit, including exceptions from the key
  // query or the loader. A close requested during the load runs from the event loop afterwards.
  struct TDone {
    TForm1* f;
    ~TDone() {
      f->fLoading = false;
      f->StatusPanel->hide();
      f->fViewer->Widget()->show();
      for (QWidget* w : {static_cast<QWidget*>(f->ButtonNext), static_cast<QWidget*>(f->ButtonBack),
                         static_cast<QWidget*>(f->Button5)})
        w->setEnabled(true);
      if (f->fCloseAfterLoad) QTimer::singleShot(0, f, &QWidget::close);
    }
  } done{this};

  // The viewer and its job are emptied before the key query runs.
  SetStatusText(Text("Druckdatei vorbereiten"));
  fViewer->Target().Clear();
  std::vector<qint32> keys;
  {
    BusyCursor busy;
    keys = Query.DocumentKeys(fClient.Database(), order, sliceIndex);
  }
  // The picture source is created once per client; ClientRowChanged drops it.
  if (!fPictures) fPictures = std::make_unique<TExternalPictureSource>(fClient.Database(), CacheList);
  fPictures->Attach(fViewer->Job());
  TLoadOptions options;
  // Park growth comes from the settings (default 512 MB); a PARKMB parameter of 0 or more
  // overrides it.
  options.parkGrowthMB = fSettings.ReadInteger(QLatin1String(rs::kSection), QLatin1String(rs::kParkGrowthMB), 512);
  const int parkMB = fArgs.NamedParamInt(QStringLiteral("PARKMB"));
  if (parkMB >= 0) options.parkGrowthMB = parkMB;
  TDocumentLoader loader(fClient.Database(), fViewer->Target(), this, options);
  // The result stays in fLastLoad; a stopped load shows no messages.
  fLastLoad = loader.Load(keys);
  if (fLastLoad.stopped) return;  // the program ends
  // Errors for single documents and an overall failure are reported separately, each when present.
  if (!fLastLoad.errors.isEmpty()) ShowError(ErrorListMessage(fLastLoad.errors).toStdString());
  if (!fLastLoad.failure.isEmpty()) ShowError(fLastLoad.failure.toStdString());
}

// ------------------------------------------------------------------ TLoadHost

void TForm1::SetStatusText(const QString& text) {
  // Unchanged text skips the repaint. The repaint draws at once, because during a load the event
  // loop runs only in ProcessEvents.
  if (StatusText->text() == text) return;
  StatusText->setText(text);
  StatusText->repaint();
}

void TForm1::SetProgressMax(int max) { ProgressBar->setRange(0, max); }

void TForm1::SetProgress(int position) { ProgressBar->setValue(position); }

void TForm1::ProcessEvents() {
  // paints, timers and the operator's "Abbrechen" or closing; the wizard's
  // buttons are disabled, so nothing starts a second run meanwhile
  QCoreApplication::processEvents();
}

}  // namespace kesp
