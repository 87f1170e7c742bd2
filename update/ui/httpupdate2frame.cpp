/*
 * Builds the update client's widgets and drives a TUpdateEngine that it owns. The constructor lays
 * out the status heading, the settings and progress boxes, the grouped detail tree and the
 * buttons. It then connects widget signals to engine fields, and engine callbacks (OnStatus,
 * OnProgress, OnRowChanged, OnPause) back to the widgets. Search and RunUpdate copy the form into
 * the engine with WriteConnection, call the engine synchronously, then rebuild or refresh the
 * tree. fRowItems holds one tree item per engine row in the same order, so one index addresses
 * both; fFilling stops itemChanged from writing back while the code itself sets check states.
 */
#include "update/ui/httpupdate2frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/settings.h"
#include "common/userio.h"

namespace kesp {

namespace {

// Maps a row state to a standard style icon; any other value gives an empty icon.
QIcon RowIcon(QWidget* w, TUpdateRow::Icon icon) {
  QStyle* s = w->style();
  switch (icon) {
    case TUpdateRow::Update: return s->standardIcon(QStyle::SP_ArrowUp);
    case TUpdateRow::Downloading: return s->standardIcon(QStyle::SP_ArrowDown);
    case TUpdateRow::Done: return s->standardIcon(QStyle::SP_DialogApplyButton);
    case TUpdateRow::Error: return s->standardIcon(QStyle::SP_MessageBoxWarning);
    case TUpdateRow::Abort: return s->standardIcon(QStyle::SP_DialogCancelButton);
    case TUpdateRow::Working: return s->standardIcon(QStyle::SP_BrowserReload);
    default: return {};
  }
}

// Engine dates go through FromTDateTime, are converted to local time and shown as day.month.year.
QString DateText(const THTMLFileInfoInfoItem* i) {
  return FromTDateTime(i->Date).toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}
// Kilobytes with no decimals in FmtN's German format, so 1048576 bytes give 1024 and show as
// "1.024 kB".
QString SizeText(const THTMLFileInfoInfoItem* i) { return FmtN(double(i->Size) / 1024.0, 0) + QStringLiteral(" kB"); }

// Waits while still handling events, so the window keeps repainting and Cancel stays clickable
// while the engine blocks in a retry pause or after a row change.
void PauseWithEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

// fEngine is built in the initializer list before any widget exists, because the engine's
// constructor already reads the stored connection that Init later copies into the fields.
THttpUpdate2_Frame::THttpUpdate2_Frame(TRegistrySettings& settings, QWidget* parent)
    : QWidget(parent), fEngine(std::make_unique<TUpdateEngine>(settings)) {
  setObjectName(QStringLiteral("HttpUpdate2_Frame"));
  auto* outer = new QHBoxLayout(this);

  // Left column with the two links.
  auto* left = new QVBoxLayout;
  // The handlers ignore the href values; any click on a label toggles its section.
  auto* linkSettings = new QLabel(QStringLiteral("<a href=\"s\">Einstellungen</a>"), this);
  auto* linkDetails = new QLabel(QStringLiteral("<a href=\"d\">Detailansicht</a>"), this);
  left->addWidget(linkSettings);
  left->addWidget(linkDetails);
  left->addStretch();
  outer->addLayout(left);

  auto* main = new QVBoxLayout;
  auto* heading = new QLabel(QStringLiteral("Softwareaktualisierung"), this);
  QFont hf = heading->font();
  hf.setPointSizeF(hf.pointSizeF() * 1.5);
  hf.setBold(true);
  heading->setFont(hf);
  auto* headRow = new QHBoxLayout;
  auto* statusCol = new QVBoxLayout;
  statusCol->addWidget(heading);
  Status1 = new QLabel(this);
  Status2 = new QLabel(this);
  Status2->setWordWrap(true);
  statusCol->addWidget(Status1);
  statusCol->addWidget(Status2);
  headRow->addLayout(statusCol, 1);
  Tick = new QLabel(this);
  Tick->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
  Tick->hide();
  headRow->addWidget(Tick);
  main->addLayout(headRow);
  // Kept visible only while the address does not use https (see the textChanged handler and
  // ReadConnection).
  NotProtected = new QLabel(QStringLiteral("Die Verbindung zum Updateserver ist nicht geschützt (http)."), this);
  NotProtected->setStyleSheet(QStringLiteral("color: #8b0000;"));
  main->addWidget(NotProtected);

  // Settings.
  SettingsBox = new QGroupBox(QStringLiteral("Einstellungen"), this);
  auto* sf = new QFormLayout(SettingsBox);
  auto* urlRow = new QHBoxLayout;
  EditUrl = new QLineEdit(SettingsBox);
  ButtonStandard = new QPushButton(QStringLiteral("Standard"), SettingsBox);
  urlRow->addWidget(EditUrl, 1);
  urlRow->addWidget(ButtonStandard);
  sf->addRow(QStringLiteral("Adresse"), urlRow);
  CheckProxy = new QCheckBox(QStringLiteral("Benutze Proxy"), SettingsBox);
  sf->addRow(CheckProxy);
  EditProxy = new QLineEdit(SettingsBox);
  sf->addRow(QStringLiteral("Proxy"), EditProxy);
  EditProxyPort = new QLineEdit(SettingsBox);
  EditProxyPort->setMaxLength(5);
  // Only up to five digits can be typed; the 1 to 65535 range is checked by the engine's
  // ApplyProxy.
  EditProxyPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), EditProxyPort));
  sf->addRow(QStringLiteral("Proxy-Port"), EditProxyPort);
  CheckAuth = new QCheckBox(QStringLiteral("Authentication"), SettingsBox);
  sf->addRow(CheckAuth);
  EditUser = new QLineEdit(SettingsBox);
  sf->addRow(QStringLiteral("Username"), EditUser);
  EditPassword = new QLineEdit(SettingsBox);
  EditPassword->setEchoMode(QLineEdit::Password);
  sf->addRow(QStringLiteral("Passwort"), EditPassword);
  main->addWidget(SettingsBox);

  // Progress.
  ProgressBox = new QGroupBox(QStringLiteral("Fortschitt Download && Installation").replace(QStringLiteral("&&"), QStringLiteral("&")), this);
  auto* pf = new QFormLayout(ProgressBox);
  LabelFile = new QLabel(ProgressBox);
  LabelFileProgress = new QLabel(ProgressBox);
  LabelTotal = new QLabel(ProgressBox);
  LabelRate = new QLabel(ProgressBox);
  ProgressBar = new QProgressBar(ProgressBox);
  // The engine's Percent is already clamped to 0..100 and rounded.
  ProgressBar->setRange(0, 100);
  pf->addRow(QStringLiteral("Aktuelle Datei"), LabelFile);
  pf->addRow(QString(), LabelFileProgress);
  pf->addRow(QStringLiteral("Fortschritt Gesamt"), LabelTotal);
  pf->addRow(QString(), LabelRate);
  pf->addRow(ProgressBar);
  main->addWidget(ProgressBox);

  // The detail list.
  ListView = new QTreeWidget(this);
  ListView->setObjectName(QStringLiteral("Download Detailliste"));
  // Column indices used by FillList and UpdateRow: 0 caption with icon and check box, 1 action, 2
  // to 4 server version, date and size, 5 to 7 the installed ones.
  ListView->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Action"), QStringLiteral("Version Server"),
                             QStringLiteral("Datum Server"), QStringLiteral("Größe Server"), QStringLiteral("Version Inst."),
                             QStringLiteral("Datum Inst."), QStringLiteral("Größe Inst.")});
  ListView->setRootIsDecorated(true);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  main->addWidget(ListView, 1);
  CheckOnlyChanges = new QCheckBox(QStringLiteral("Nur Änderungen anzeigen"), this);
  // Search reads this box into the engine's OnlyChanges, so by default unchanged files are left
  // out of the list.
  CheckOnlyChanges->setChecked(true);
  main->addWidget(CheckOnlyChanges);

  auto* buttons = new QHBoxLayout;
  ButtonSearch = new QPushButton(QStringLiteral("Nach Update suchen..."), this);
  ButtonUpdate = new QPushButton(QStringLiteral("Update durchführen"), this);
  ButtonUpdate->setToolTip(QStringLiteral("Update starten"));
  ButtonCancel = new QPushButton(QStringLiteral("Abbruch"), this);
  buttons->addStretch();
  buttons->addWidget(ButtonSearch);
  buttons->addWidget(ButtonUpdate);
  buttons->addWidget(ButtonCancel);
  main->addLayout(buttons);
  outer->addLayout(main, 1);

  PopupMenu = new QMenu(this);
  QAction* menuOnly = PopupMenu->addAction(QStringLiteral("Nur Änderungen anzeigen"));
  QAction* menuAll = PopupMenu->addAction(QStringLiteral("Alle Auswählen"));
  QAction* menuNone = PopupMenu->addAction(QStringLiteral("Nichts Auswählen"));
  QAction* menuInvert = PopupMenu->addAction(QStringLiteral("Auswahl negieren"));

  // At first only the heading, the status lines and the search button show; the rest appears after
  // a search, during a run or through the links.
  SettingsBox->hide();
  ProgressBox->hide();
  ListView->hide();
  CheckOnlyChanges->hide();
  ButtonUpdate->hide();
  ButtonCancel->hide();

  // The two links are exclusive: toggling settings hides the list, and toggling the list hides
  // settings.
  connect(linkSettings, &QLabel::linkActivated, this, [this] {
    SettingsBox->setVisible(!SettingsBox->isVisible());
    ListView->hide();
    CheckOnlyChanges->hide();
  });
  connect(linkDetails, &QLabel::linkActivated, this, [this] {
    const bool show = !ListView->isVisible();
    ListView->setVisible(show);
    CheckOnlyChanges->setVisible(show);
    SettingsBox->hide();
  });
  connect(ButtonStandard, &QPushButton::clicked, this, [this] { EditUrl->setText(DefaultUpdateUrl()); });
  // Every keystroke goes into the engine's Url so the http warning follows the typed scheme;
  // WriteConnection later stores the trimmed text.
  connect(EditUrl, &QLineEdit::textChanged, this, [this](const QString& t) {
    fEngine->Conn.Url = t;
    NotProtected->setVisible(!fEngine->ConnectionProtected());
  });
  connect(CheckProxy, &QCheckBox::toggled, this, [this] { LayoutProxyFields(); });
  connect(CheckAuth, &QCheckBox::toggled, this, [this] { LayoutProxyFields(); });
  connect(ButtonSearch, &QPushButton::clicked, this, [this] { Search(true); });
  connect(ButtonUpdate, &QPushButton::clicked, this, [this] { RunUpdate(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { fEngine->Cancel(); });
  // Toggling the filter searches again so the rows are rebuilt with or without unchanged files;
  // this is skipped during an update run.
  connect(CheckOnlyChanges, &QCheckBox::toggled, this, [this] {
    if (!fRunning) Search(false);
  });
  connect(ListView, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(ListView->viewport()->mapToGlobal(p)); });
  // Copies a user's tick into the engine row that has the same index. Group headers and the footer
  // are not in fRowItems, so nothing is written for them. While fFilling is set, ticks come from
  // the code itself and are ignored.
  connect(ListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (fFilling) return;
    for (size_t i = 0; i < fRowItems.size(); ++i)
      if (fRowItems[i] == item) fEngine->Rows[i]->Checked = item->checkState(0) == Qt::Checked;
    CheckChecked();
  });
  connect(menuOnly, &QAction::triggered, this, [this] { CheckOnlyChanges->setChecked(true); });
  connect(menuAll, &QAction::triggered, this, [this] { SelectAll(1); });
  connect(menuNone, &QAction::triggered, this, [this] { SelectAll(0); });
  connect(menuInvert, &QAction::triggered, this, [this] { SelectAll(2); });

  // The engine runs synchronously on this thread; these callbacks are its only way to refresh the
  // widgets while it works.
  fEngine->OnStatus = [this] { ShowStatus(); };
  fEngine->OnProgress = [this] { ShowProgress(); };
  // A changed row is refreshed, painted at once and given 10 ms of event handling, so each row's
  // progress is seen although the engine blocks.
  fEngine->OnRowChanged = [this](int row) {
    UpdateRow(row);
    ListView->repaint();
    PauseWithEvents(10);
  };
  fEngine->OnPause = [](int ms) { PauseWithEvents(ms); };
  // Goes through the frame's own hook when the callback runs, so that hook may still be assigned
  // after construction.
  fEngine->BeforeRunRestarter = [this] {
    if (BeforeRunRestarter) BeforeRunRestarter();
  };
  // Resets per-run engine state and loads the stored connection into the fields.
  Init();
}

THttpUpdate2_Frame::~THttpUpdate2_Frame() = default;

// Log file, user id, update id and parked count are cleared before the connection is read again
// from the settings.
void THttpUpdate2_Frame::Init() {
  fEngine->Log.LogFile.clear();
  fEngine->UserID.clear();
  fEngine->UpdateId.clear();
  fEngine->ParkedCount = 0;
  ReadConnection();
  LayoutProxyFields();
}

// Without a proxy the proxy, port, authentication and credential rows are hidden entirely; user
// and password are editable only when both proxy and authentication are ticked.
void THttpUpdate2_Frame::LayoutProxyFields() {
  const bool proxy = CheckProxy->isChecked();
  auto* form = static_cast<QFormLayout*>(SettingsBox->layout());
  for (QWidget* w : {static_cast<QWidget*>(EditProxy), static_cast<QWidget*>(EditProxyPort),
                     static_cast<QWidget*>(CheckAuth), static_cast<QWidget*>(EditUser),
                     static_cast<QWidget*>(EditPassword)})
    form->setRowVisible(w, proxy);
  EditUser->setEnabled(proxy && CheckAuth->isChecked());
  EditPassword->setEnabled(proxy && CheckAuth->isChecked());
}

// The setChecked calls fire toggled, which lays out the proxy rows again, and setText on the
// address writes the same Url back into the engine.
void THttpUpdate2_Frame::ReadConnection() {
  fEngine->ReadConnection();
  const TUpdateConnection& c = fEngine->Conn;
  EditUrl->setText(c.Url);
  CheckProxy->setChecked(c.UseProxy);
  EditProxy->setText(c.Proxy);
  EditProxyPort->setText(c.ProxyPort);
  CheckAuth->setChecked(c.Authentication);
  EditUser->setText(c.ProxyUser);
  EditPassword->setText(c.ProxyPassword);
  NotProtected->setVisible(!fEngine->ConnectionProtected());
}

// Only the address is trimmed; the proxy fields are stored exactly as typed.
void THttpUpdate2_Frame::WriteConnection() {
  TUpdateConnection& c = fEngine->Conn;
  c.Url = EditUrl->text().trimmed();
  c.UseProxy = CheckProxy->isChecked();
  c.Proxy = EditProxy->text();
  c.ProxyPort = EditProxyPort->text();
  c.Authentication = CheckAuth->isChecked();
  c.ProxyUser = EditUser->text();
  c.ProxyPassword = EditPassword->text();
  fEngine->WriteConnection();
}

// The first search is delayed by 200 ms so the window can appear first; it asks nothing, and
// Search starts RunUpdate itself when something needs updating.
void THttpUpdate2_Frame::SetAutoStart(bool on) {
  fAutoStart = on;
  if (on) QTimer::singleShot(200, this, [this] { Search(false); });
}

// fRowItems is cleared along with the tree because clear() deletes the items and the stored
// pointers would dangle.
void THttpUpdate2_Frame::ClearList() {
  fRowItems.clear();
  ListView->clear();
}

// Bold and dark red follow the engine's flags; repaint() is needed because the event loop is
// blocked while the engine works.
void THttpUpdate2_Frame::ShowStatus() {
  Status1->setText(fEngine->Status1);
  Status2->setText(fEngine->Status2);
  QFont f = Status2->font();
  f.setBold(fEngine->Status2Bold);
  Status2->setFont(f);
  Status2->setStyleSheet(fEngine->Status2Error ? QStringLiteral("color: #8b0000;") : QString());
  Status1->repaint();
  Status2->repaint();
}

// The engine separates rate and remaining time with '\r', which is turned into '\n' so the label
// shows two lines. The box is shown on every call.
void THttpUpdate2_Frame::ShowProgress() {
  const TUpdateEngine& e = *fEngine;
  LabelFile->setText(e.CurrentFile);
  LabelFileProgress->setText(e.CurrentFileProgress);
  LabelTotal->setText(e.TotalProgress);
  LabelRate->setText(QString(e.RateText).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  ProgressBar->setValue(e.Percent);
  ProgressBox->show();
  ProgressBox->repaint();
}

// Indices outside the list are ignored. Only action, icon, check box and the installed columns
// change; the server columns stay as FillList wrote them. fFilling keeps setCheckState from being
// taken as a user tick, and the tree scrolls to the current row.
void THttpUpdate2_Frame::UpdateRow(int row) {
  if (row < 0 || size_t(row) >= fRowItems.size()) return;
  const TUpdateRow& r = *fEngine->Rows[size_t(row)];
  QTreeWidgetItem* it = fRowItems[size_t(row)];
  fFilling = true;
  it->setText(1, r.Action);
  it->setIcon(0, RowIcon(this, r.State));
  it->setCheckState(0, r.Checked ? Qt::Checked : Qt::Unchecked);
  if (r.File && r.File->Lokal && r.File->Lokal->Exist) {
    it->setText(5, r.File->Lokal->Version);
    it->setText(6, DateText(r.File->Lokal.get()));
    it->setText(7, SizeText(r.File->Lokal.get()));
  }
  fFilling = false;
  ListView->scrollToItem(it);
}

// Creates one bold top-level item per distinct group, at the group's first row, and appends each
// row under it in engine order, so fRowItems[i] always belongs to Rows[i].
void THttpUpdate2_Frame::FillList() {
  fFilling = true;
  ClearList();
  std::map<QString, QTreeWidgetItem*> groups;
  for (const auto& r : fEngine->Rows) {
    QTreeWidgetItem*& g = groups[r->Group];
    if (!g) {
      g = new QTreeWidgetItem(ListView, QStringList{r->Group});
      QFont f = g->font(0);
      f.setBold(true);
      g->setFont(0, f);
      g->setFirstColumnSpanned(true);
      if (r->Group == TUpdateEngine::kSystemGroup) {
        g->setToolTip(0, QStringLiteral("Enthält Systemoperationen wie das Löschen und Ausführen von Daten und Verzeichnissen."));
      }
    }
    auto* it = new QTreeWidgetItem(g);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setText(0, r->Caption);
    it->setText(1, r->Action);
    it->setIcon(0, RowIcon(this, r->State));
    it->setCheckState(0, r->Checked ? Qt::Checked : Qt::Unchecked);
    if (r->File) {
      it->setText(2, r->File->Version);
      it->setText(3, DateText(r->File.get()));
      it->setText(4, SizeText(r->File.get()));
      if (r->File->Lokal && r->File->Lokal->Exist) {
        it->setText(5, r->File->Lokal->Version);
        it->setText(6, DateText(r->File->Lokal.get()));
        it->setText(7, SizeText(r->File->Lokal.get()));
      }
    }
    // A group is expanded as soon as one of its rows is checked.
    if (r->Checked) g->setExpanded(true);
    fRowItems.push_back(it);
  }
  // The system group also gets a footer with the same text; it has no flags so it cannot be
  // selected or ticked, and it is not in fRowItems.
  if (auto it = groups.find(TUpdateEngine::kSystemGroup); it != groups.end()) {
    auto* footer = new QTreeWidgetItem(it->second, QStringList{QStringLiteral(
        "Enthält Systemoperationen wie das Löschen und Ausführen von Daten und Verzeichnissen.")});
    footer->setFlags(Qt::NoItemFlags);
  }
  // Column widths are fitted only after all rows are in.
  ListView->header()->resizeSections(QHeaderView::ResizeToContents);
  fFilling = false;
}

// Does nothing while the list is disabled, so ticks changed by the engine during a run do not
// touch the buttons; the update button shows only with at least one checked row.
void THttpUpdate2_Frame::CheckChecked() {
  if (!ListView->isEnabled()) return;
  const int n = fEngine->CheckedCount();
  ButtonUpdate->setVisible(n > 0);
  ButtonUpdate->setEnabled(n > 0);
  Status2->setText(fEngine->SelectionSummary());
}

// Mode 0 unchecks, 1 checks and 2 inverts every row. If the filter was on, turning it off fires
// toggled, which searches again and loads every file before the marks are applied; the tree is
// then rebuilt and each group expanded only if it holds a checked row.
void THttpUpdate2_Frame::SelectAll(int mode) {
  if (CheckOnlyChanges->isChecked()) CheckOnlyChanges->setChecked(false);  // searches again, all files
  for (auto& r : fEngine->Rows) {
    if (mode == 0) r->Checked = false;
    else if (mode == 1) r->Checked = true;
    else r->Checked = !r->Checked;
  }
  FillList();
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = ListView->topLevelItem(i);
    bool any = false;
    for (int j = 0; j < g->childCount(); ++j) any |= g->child(j)->checkState(0) == Qt::Checked;
    g->setExpanded(any);
  }
  CheckChecked();
}

// The form is stored before OnHttpAdrQuest runs, so the hook sees the typed address; a rewritten
// address changes only the engine's Url, which the engine saves after a successful search, not the
// edit field.
void THttpUpdate2_Frame::Search(bool byButton) {
  ButtonUpdate->hide();
  SettingsBox->hide();
  Tick->hide();
  WriteConnection();
  fEngine->OnlyChanges = CheckOnlyChanges->isChecked();
  if (OnHttpAdrQuest) {
    QString a = fEngine->Conn.Url;
    OnHttpAdrQuest(a);
    fEngine->Conn.Url = a;
  }
  EditUrl->setEnabled(false);
  ButtonSearch->setEnabled(false);
  // The old items go before the engine drops its rows, so no tree item refers to a destroyed row.
  ClearList();
  bool ok = false;
  // A thrown error is shown, and the list is still filled with whatever rows the engine kept.
  try {
    ok = fEngine->Search();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  FillList();
  EditUrl->setEnabled(true);
  ButtonSearch->setEnabled(true);
  ShowStatus();
  // Server entries refused by the path check are listed in one message, separated by '\r'.
  if (!fEngine->Refused.isEmpty())
    ShowError(("Einträge des Updateservers abgelehnt:\r" + fEngine->Refused.join(QLatin1Char('\r'))).toStdString());
  // Failure opens the settings with focus on the address. With checked rows, auto-start runs the
  // update at once; a button search asks first, default No, e.g. 5242880 checked bytes show as
  // "5,0 MB". With nothing to update the tick is shown.
  if (!ok) {
    SettingsBox->show();
    EditUrl->setFocus();
  } else if (fEngine->CheckedCount() > 0) {
    CheckChecked();
    if (fAutoStart) {
      fAutoStart = false;
      RunUpdate();
      return;
    }
    if (byButton) {
      const QString q = QStringLiteral("Es sind %1 Aktualisierungen notwendig.\r%2 MB werden geladen.\r\rWollen Sie dieses Updates jetzt installieren?")
                            .arg(fEngine->CheckedCount())
                            .arg(FmtN(double(fEngine->CheckedBytes()) / 1048576.0, 1));
      if (Ask(q.toStdString(), MsgButtons::YesNo, MsgResult::No) == MsgResult::Yes) RunUpdate();
    }
  } else {
    Tick->show();
  }
  // Auto-start is cleared after any search, so it applies to the first search only.
  fAutoStart = false;
}

// fRunning stops the filter box from starting a search, and the disabled list keeps ticks fixed
// during the run. A thrown error is shown and the outcome stays Incomplete. Buttons and list are
// restored before the outcome message appears.
void THttpUpdate2_Frame::RunUpdate() {
  fRunning = true;
  Tick->hide();
  SettingsBox->hide();
  ButtonSearch->hide();
  ButtonCancel->show();
  ProgressBox->show();
  WriteConnection();
  ListView->setEnabled(false);
  TUpdateEngine::Outcome outcome = TUpdateEngine::Outcome::Incomplete;
  try {
    outcome = fEngine->RunUpdate();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  ListView->setEnabled(true);
  ButtonSearch->show();
  ProgressBox->hide();
  ButtonCancel->hide();
  CheckChecked();
  fRunning = false;
  // AfterUpdate runs only for Complete and Incomplete; Complete and HandedOver close a hosting
  // dialog.
  switch (outcome) {
    case TUpdateEngine::Outcome::Complete:
      if (AfterUpdate) AfterUpdate();
      ShowInfo("Aktualisierung wurde komplett abgeschlossen!");
      CloseIfForm();
      break;
    case TUpdateEngine::Outcome::Incomplete:
      if (AfterUpdate) AfterUpdate();
      ShowError("Update ist unvollständig!");
      break;
    case TUpdateEngine::Outcome::Cancelled:
      ShowError("Abbruch durch Anwender");
      break;
    case TUpdateEngine::Outcome::HandedOver:
      CloseIfForm();
      break;
    case TUpdateEngine::Outcome::RestarterFailed:
      ShowError("Fehler bei der Aktualisierung - ext.Updateprogramm kann nicht gestartet werden.");
      break;
  }
}

// Closes only a separate top-level window, not this frame itself and not a main window; the call
// is queued so the window closes after the current handler returns.
void THttpUpdate2_Frame::CloseIfForm() {
  QWidget* w = window();
  if (w && w != this && !qobject_cast<QMainWindow*>(w)) QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
}

}  // namespace kesp
