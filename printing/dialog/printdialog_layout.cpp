// The print dialog's controls: the range tab, the copies tab, the page-count
// tab and the panel that shows the run.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/userio.h"
#include "printing/dialog/printdialog.h"
#include "printing/dialog/printdialog_util.h"
#include "printing/dialog/printeroptions.h"
#include "device/kespprinter.h"
#include "render/marks/marks.h"

namespace kesp {

using namespace printdialog;

// Builds the range tab. At the start, all documents is checked, and inside the document group all
// pages is checked.
void TPrintJobDialog::BuildPageRange(QWidget* tab) {
  auto* grid = new QGridLayout(tab);
  RBAllDoc = Named(new QRadioButton(QStringLiteral("Alle Dokumente")), "RBAllDoc");
  RBThisDoc = Named(new QRadioButton(QStringLiteral("Aktives Dokument")), "RBThisDoc");
  RBAllDoc->setChecked(true);
  GroupBox1 = Named(new QGroupBox, "GroupBox1");
  auto* g1 = new QGridLayout(GroupBox1);
  RBThisDocAll = Named(new QRadioButton(QStringLiteral("Alle Seiten")), "RBThisDocAll");
  RBThisDocActive = Named(new QRadioButton(QStringLiteral("Aktuelle Seite")), "RBThisDocActive");
  RBThisDocPages = Named(new QRadioButton(QStringLiteral("folgende Seiten")), "RBThisDocPages");
  RBThisDocAll->setChecked(true);
  EditPages = Named(new QLineEdit, "EditPages");
  g1->addWidget(RBThisDocAll, 0, 0, 1, 2);
  g1->addWidget(RBThisDocActive, 1, 0, 1, 2);
  g1->addWidget(RBThisDocPages, 2, 0);
  g1->addWidget(EditPages, 2, 1);
  GroupBox3 = Named(new QGroupBox, "GroupBox3");
  auto* g3 = new QHBoxLayout(GroupBox3);
  RBAllDocPages =
      Named(new QRadioButton(QStringLiteral("folgende Seiten von Gesamtdatei")), "RBAllDocPages");
  EditPagesAll = Named(new QLineEdit, "EditPagesAll");
  g3->addWidget(RBAllDocPages);
  g3->addWidget(EditPagesAll);
  // The three range choices exclude each other; so do the three within the document.
  auto* outer = new QButtonGroup(tab);
  for (QRadioButton* b : {RBAllDoc, RBThisDoc, RBAllDocPages}) outer->addButton(b);
  auto* inner = new QButtonGroup(tab);
  for (QRadioButton* b : {RBThisDocAll, RBThisDocActive, RBThisDocPages}) inner->addButton(b);
  // Every range button reports through toggled. One click emits it for the button turned off and
  // for the one turned on, so RadioLogic runs twice per change.
  for (QRadioButton* b : {RBAllDoc, RBThisDoc, RBAllDocPages, RBThisDocAll, RBThisDocActive, RBThisDocPages})
    connect(b, &QRadioButton::toggled, this, [this] { RunGuarded([this] { RadioLogic(); }); });

  GroupBox4 = Named(new QGroupBox(QStringLiteral("Duplex")), "GroupBox4");
  auto* g4 = new QVBoxLayout(GroupBox4);
  cbDuplex = Named(new QCheckBox(QStringLiteral("Duplexoption einschalten")), "cbDuplex");
  g4->addWidget(cbDuplex);
  g4->addWidget(new QLabel(QStringLiteral(
      "Wirkt nur, wenn in der Druckdatei KEINE\nDuplexsteuerung enthalten ist")));
  // clicked fires only on operator clicks, not on setChecked, so setting the box elsewhere does
  // not reach the printer. RefreshDuplex runs after both a successful and a failed SetDuplex.
  connect(cbDuplex, &QCheckBox::clicked, this, [this](bool on) {
    try {
      Printer().SetDuplex(on);
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
    RefreshDuplex();
  });

  ComboBox1 = Named(new QComboBox, "ComboBox1");
  ComboBox1->setMaxVisibleItems(10);
  lblWarteschlange = Named(new QLabel, "lblWarteschlange");
  lblWarteschlange->setStyleSheet(QStringLiteral("color: grey"));
  // Plain text keeps queue status, location or comment strings from being read as rich text.
  lblWarteschlange->setTextFormat(Qt::PlainText);
  cbSteuercode = Named(new QComboBox, "cbSteuercode");
  // Seven entries for indices 0 to 6, so a combo index is the same number that InserterModeName
  // received. activated fires only on operator choices, not on setCurrentIndex.
  for (int i = 0; i <= 6; ++i) cbSteuercode->addItem(Q(InserterModeName(i)));
  connect(cbSteuercode, &QComboBox::activated, this, [this](int i) { RunGuarded([&] { SteuercodeChanged(i); }); });
  cbPrintAll = Named(new QCheckBox(QStringLiteral("\"NurVorschau\" Formulare mitdrucken?")), "cbPrintAll");
  Label6 = Named(new QLabel(QStringLiteral(
      "Druckt alle Formulare des Druckauftrages, z.B. auch Überweisungsträger oder Briefköpfe")), "Label6");
  Label6->setWordWrap(true);

  // Column 0 holds the range choices in rows 0 to 3. The duplex box sits beside them in column 1,
  // spanning rows 0 to 2. The printer, control-code and options rows below span both columns.
  grid->addWidget(RBAllDoc, 0, 0);
  grid->addWidget(RBThisDoc, 1, 0);
  grid->addWidget(GroupBox1, 2, 0);
  grid->addWidget(GroupBox3, 3, 0);
  grid->addWidget(GroupBox4, 0, 1, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Drucker")), 4, 0);
  auto* printerBox = new QVBoxLayout;
  printerBox->addWidget(ComboBox1);
  printerBox->addWidget(lblWarteschlange);
  grid->addLayout(printerBox, 5, 0, 1, 2);
  grid->addWidget(cbSteuercode, 6, 0, 1, 2);
  grid->addWidget(cbPrintAll, 7, 0, 1, 2);
  grid->addWidget(Label6, 8, 0, 1, 2);
  // The panel is created without a parent; adding it to the tab's layout reparents it to the tab.
  fPrinterOptions = new TPrinterOptionsPanel;
  grid->addWidget(fPrinterOptions, 9, 0, 1, 2);
}

// Builds the copies tab: a list of document rows with page and copy columns, plus the copy editors
// and the template button below it.
void TPrintJobDialog::BuildCopies(QWidget* tab) {
  auto* v = new QVBoxLayout(tab);
  CB_Single = Named(new QCheckBox(QStringLiteral("diesmal höchstens einfach drucken")), "CB_Single");
  CB_Single->setToolTip(QStringLiteral(
      "Wenn diese Optionen markiert ist, wird der Druck nur einfach aus-\ngeführt, d.h. es werden "
      "alle Dokumente die in nachfolgender\nListe markiert sind und mehr als 0 Exemplare "
      "eingetragen sind\neinfach gedruckt.\n\nIst diese Option nicht markiert werden alle "
      "Exemplare gedruckt."));
  LV_Document = Named(new QTreeWidget, "LV_Document");
  LV_Document->setRootIsDecorated(false);
  LV_Document->setColumnCount(3);
  LV_Document->setHeaderLabels({QStringLiteral("Dokument"), QStringLiteral("Seiten"), QStringLiteral("Kopien")});
  LV_Document->setColumnWidth(kColDocument, 195);
  LV_Document->headerItem()->setTextAlignment(kColPages, Qt::AlignRight);
  LV_Document->headerItem()->setTextAlignment(kColCopies, Qt::AlignRight);
  LV_Document->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* row = new QHBoxLayout;
  Label4 = Named(new QLabel(QStringLiteral("Anzahl Exemplare")), "Label4");
  Edit1 = Named(new QLineEdit, "Edit1");
  UpDown1 = Named(new QSpinBox, "UpDown1");
  // Zero is allowed. The CB_Single tooltip describes only rows with more than 0 copies as printed.
  UpDown1->setRange(0, 999);
  // The casts give the initializer list a single element type. The label, edit and spin box start
  // disabled and stay so until code elsewhere enables them.
  for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(UpDown1)}) {
    w->setEnabled(false);
    row->addWidget(w);
  }
  BitBtn1 = Named(new QPushButton(QStringLiteral("Als Vorlage speichern")), "BitBtn1");
  row->addWidget(BitBtn1);
  v->addWidget(CB_Single);
  v->addWidget(LV_Document, 1);
  v->addLayout(row);

  connect(LV_Document, &QTreeWidget::currentItemChanged, this, [this] { RunGuarded([this] { RowSelected(); }); });
  connect(LV_Document, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { ActivateSelectedRow(); }); });
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) { RunGuarded([&] { CopiesEdited(t); }); });
  // Keeps Edit1 in step with the spin box. setText does not emit textEdited, so CopiesEdited is
  // called explicitly. The equality check skips the case where the edit already shows the value:
  // if typing "3" leads to the spin box being set to 3, nothing more happens. An edit showing "03"
  // is rewritten to "3" and passed on again.
  connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) {
    RunGuarded([&] {
      if (Edit1->text() == QString::number(v)) return;
      Edit1->setText(QString::number(v));
      CopiesEdited(Edit1->text());
    });
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveTemplate(); }); });

  // The row menu belongs to the dialog and is shared by every row. Each action goes through
  // RunGuarded like the other handlers.
  fRowMenu = new QMenu(this);
  fRowMenu->addAction(QStringLiteral("Seite aktivieren"), this, [this] { RunGuarded([this] { ActivateSelectedRow(); }); });
  fRowMenu->addSeparator();
  fRowMenu->addAction(QStringLiteral("Alle auswählen"), this, [this] { RunGuarded([this] { CheckAllRows(1); }); });
  fRowMenu->addAction(QStringLiteral("Nichts auswählen"), this, [this] { RunGuarded([this] { CheckAllRows(0); }); });
  fRowMenu->addAction(QStringLiteral("Auswahl Negieren"), this, [this] { RunGuarded([this] { CheckAllRows(-1); }); });
  fRowMenu->addSeparator();
  fRowMenu->addAction(QStringLiteral("Bis zum Ende alle markieren"), this, [this] { RunGuarded([this] { CheckToEnd(); }); });
  // The custom menu policy set at 295 makes the list emit this signal. For a scroll area the
  // position is in viewport coordinates, so it is mapped from the viewport.
  connect(LV_Document, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    fRowMenu->popup(LV_Document->viewport()->mapToGlobal(p));
  });
}

void TPrintJobDialog::BuildPageCounts(QWidget* tab) {
  auto* v = new QVBoxLayout(tab);
  cbAnzSeitenDok = Named(new QListWidget, "cbAnzSeitenDok");
  v->addWidget(cbAnzSeitenDok);
}

// The run panel is a direct child of the dialog and not part of a tab. It starts hidden, as do its
// image strip, preview panel and monitoring button. The cancel button and the monitoring button
// hand off to fFollow.
void TPrintJobDialog::BuildPrintPanel() {
  PrintPanel = Named(new QWidget(this), "PrintPanel");
  auto* v = new QVBoxLayout(PrintPanel);
  CapLabel = Named(new QLabel(QStringLiteral("Aufbereitung und Druck...")), "CapLabel");
  QFont bold = CapLabel->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  CapLabel->setFont(bold);
  v->addWidget(CapLabel);
  auto* info = new QHBoxLayout;
  Label15 = Named(new QLabel, "Label15");
  Label1 = Named(new QLabel, "Label1");
  for (QLabel* l : {Label15, Label1}) {
    l->setStyleSheet(QStringLiteral("color: grey"));
    info->addWidget(l);
  }
  v->addLayout(info);
  PaintBox2 = Named(new QLabel, "PaintBox2");
  PaintBox2->hide();
  v->addWidget(PaintBox2);
  PreviewPanel = Named(new QWidget, "PreviewPanel");
  auto* g = new QGridLayout(PreviewPanel);
  g->addWidget(new QLabel(QStringLiteral("Aktueller Status des Druckjobs")), 0, 0, 1, 2);
  Label10 = Named(new QLabel, "Label10");
  g->addWidget(Label10, 1, 0, 1, 2);
  Label17 = Named(new QLabel(QStringLiteral("Druckfortschritt")), "Label17");
  g->addWidget(Label17, 2, 0, 1, 2);
  Gauge1 = Named(new QProgressBar, "Gauge1");
  g->addWidget(Gauge1, 3, 0, 1, 2);
  Label12 = Named(new QLabel, "Label12");
  Label13 = Named(new QLabel, "Label13");
  Label14 = Named(new QLabel, "Label14");
  g->addWidget(new QLabel(QStringLiteral("Anzahl Seiten")), 4, 0);
  g->addWidget(Label12, 4, 1);
  g->addWidget(new QLabel(QStringLiteral("Seiten gedruckt")), 5, 0);
  g->addWidget(Label13, 5, 1);
  g->addWidget(new QLabel(QStringLiteral("Größe Spooldatei")), 6, 0);
  g->addWidget(Label14, 6, 1);
  btnSpy = Named(new QPushButton(QStringLiteral("Überwachung beenden")), "btnSpy");
  btnSpy->hide();
  g->addWidget(btnSpy, 7, 0, 1, 2);
  PreviewPanel->hide();
  v->addWidget(PreviewPanel);
  BtnPrintCancel = Named(new QPushButton(QStringLiteral("Druck Abbrechen")), "BtnPrintCancel");
  v->addWidget(BtnPrintCancel);
  v->addStretch(1);
  PrintPanel->hide();
  connect(BtnPrintCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { fFollow.CancelPressed(); }); });
  connect(btnSpy, &QPushButton::clicked, this, [this] { RunGuarded([this] { fFollow.StopMonitoring(); }); });
}

}  // namespace kesp
