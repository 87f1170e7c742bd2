/*
 * Builds a modal three-tab dialog whose sliders, check boxes, spin boxes and combo boxes edit the
 * print module values, the draw settings and the viewer's page margin. LoadValues copies the
 * current values into the controls with fLoading set, so the change signals they fire are ignored.
 * Each later edit goes through Changed, which refreshes labels and enabled states and restarts a
 * 400 ms single-shot timer. When the timer fires, ApplyValues writes the controls' values back and
 * has the viewer redraw its pages. Closing by any route goes through done, which applies once more
 * and then writes the settings.
 */
#include "viewer/optionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "common/cp1252.h"
#include "render/page/drawsettings.h"
#include "viewer/druckcontrol.h"
#include "viewer/printsettings.h"

namespace kesp {

namespace {

// Turns the UTF-8 source literals, which carry umlauts, into QString.
QString U(const char* s) { return QString::fromUtf8(s); }

// Builds a horizontal slider whose tick marks and page step (a click on the groove) both equal
// tick; for example, MakeBar(0, 120, 3, ...) moves by 3 per page step.
QSlider* MakeBar(int min, int max, int tick, QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(min, max);
  s->setTickInterval(tick);
  s->setTickPosition(QSlider::TicksBelow);
  s->setPageStep(tick);
  return s;
}

// A wrapping hint label in a grey font 92 % of the normal size; the text passes through LineBreaks
// before it is shown.
QLabel* Note(const char* text, QWidget* parent) {
  auto* l = new QLabel(LineBreaks(U(text)), parent);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPointSizeF(f.pointSizeF() * 0.92);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: #505050"));
  return l;
}

// The dark-to-light strip under the watermark bar.
class TLightnessStrip : public QWidget {
 public:
  using QWidget::QWidget;
  // Wide and only 10 pixels high, so it sits as a thin band below the watermark slider.
  QSize sizeHint() const override { return QSize(200, 10); }

 protected:
  // Fills the widget with a horizontal gradient from dark grey at the left to near-white at the
  // right, matching the Dunkel and Hell ends of the slider above.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0x30, 0x30, 0x30));
    g.setColorAt(1, QColor(0xF4, 0xF4, 0xF4));
    p.fillRect(rect(), g);
  }
};

}  // namespace

// Without an explicit parent the dialog is parented to the viewer, so Qt's parent ownership
// deletes it along with the viewer.
TDruckOptionen::TDruckOptionen(TCustomDruckControl* viewer, QWidget* parent)
    : QDialog(parent ? parent : viewer), fViewer(viewer) {
  setWindowTitle(QStringLiteral("Druck Optionen"));
  setModal(true);
  auto* top = new QVBoxLayout(this);
  Tabs = new QTabWidget(this);
  top->addWidget(Tabs);

  // ---- Ansicht
  auto* view = new QWidget;
  auto* v = new QVBoxLayout(view);
  RollSpeedLabel = new QLabel(view);
  RollSpeedBar = MakeBar(0, 120, 3, view);
  // The buddy lets the &R mnemonic that UpdateLabels puts into this label move focus to the
  // slider.
  RollSpeedLabel->setBuddy(RollSpeedBar);
  v->addWidget(RollSpeedLabel);
  v->addWidget(RollSpeedBar);
  RandLabel = new QLabel(view);
  RandBar = MakeBar(0, 100, 2, view);
  v->addWidget(RandLabel);
  v->addWidget(RandBar);
  auto* moveBox = new QGroupBox(U("  Ausschnittsverschiebung mit Maus (Empfindlichkeit)"), view);
  auto* mv = new QVBoxLayout(moveBox);
  MoveLabel = new QLabel(moveBox);
  // Holds the mouse sensitivity times ten: 5..100 covers 0.5 to 10.0, and 30 is the default 3,0.
  MoveBar = MakeBar(5, 100, 2, moveBox);
  mv->addWidget(MoveLabel);
  mv->addWidget(MoveBar);
  mv->addWidget(Note("Standard: 3,0", moveBox));
  CB_Invert = new QCheckBox(U("Mausrichtung invertieren"), moveBox);
  mv->addWidget(CB_Invert);
  v->addWidget(moveBox);
  cbBlackText = new QCheckBox(U("farbigen Text immer Schwarz drucken"), view);
  v->addWidget(cbBlackText);
  v->addStretch();
  Tabs->addTab(view, U("Ansicht"));

  // ---- Wasserzeichen
  auto* wm = new QWidget;
  auto* w = new QVBoxLayout(wm);
  RadioButton1 = new QRadioButton(U("Wasserzeichen durch Hardware"), wm);
  w->addWidget(RadioButton1);
  GroupBox1 = new QGroupBox(U("Helligkeit des Wasserzeichens auf dem Bildschirm"), wm);
  auto* g = new QGridLayout(GroupBox1);
  // Watermark lightness runs from -150 (dark) to 80 (light); LoadValues clamps stored values into
  // this range.
  WMBar = MakeBar(-150, 80, 5, GroupBox1);
  g->addWidget(WMBar, 0, 0, 1, 2);
  g->addWidget(new TLightnessStrip(GroupBox1), 1, 0, 1, 2);
  g->addWidget(new QLabel(U("Dunkel"), GroupBox1), 2, 0, Qt::AlignLeft);
  g->addWidget(new QLabel(U("Hell"), GroupBox1), 2, 1, Qt::AlignRight);
  cb_darker_watermark = new QCheckBox(U("Wasserzeichen auf Drucker dunkler"), GroupBox1);
  g->addWidget(cb_darker_watermark, 3, 0, 1, 2);
  w->addWidget(GroupBox1);
  RadioButton2 = new QRadioButton(U("Wasserzeichen durch Software"), wm);
  w->addWidget(RadioButton2);
  w->addWidget(Note("Der Druckertreiber solle in der Lage sein, transparente Wasserzeichen zu drucken. \r\n"
                    "Andernfalls wählen Sie \"...durch Software\" aus. \r\n"
                    "Dies ist für größere Druckaufträge allerdings nicht empfehlenswert.",
                    wm));
  WMRB = new QCheckBox(U("Wasserzeichen als einfachen Text"), wm);
  w->addWidget(WMRB);
  Panel2 = new QGroupBox(U("Bei schwerwiegenden Druckertreiberproblemen zu verwenden"), wm);
  auto* pg = new QGridLayout(Panel2);
  WMLeftUD = new QSpinBox(Panel2);
  WMLeftUD->setRange(0, 2970);
  WMTopUD = new QSpinBox(Panel2);
  WMTopUD->setRange(0, 2970);
  WMFontName = new QFontComboBox(Panel2);
  WMFontName->setMaxVisibleItems(24);
  WMFontName->setFontFilters(QFontComboBox::ScalableFonts);
  WMFontSizeUD = new QSpinBox(Panel2);
  WMFontSizeUD->setRange(1, 500);
  pg->addWidget(new QLabel(U("Position links in mm"), Panel2), 0, 0);
  pg->addWidget(WMLeftUD, 0, 1);
  pg->addWidget(new QLabel(U("Position oben in mm"), Panel2), 1, 0);
  pg->addWidget(WMTopUD, 1, 1);
  pg->addWidget(new QLabel(U("Schrift"), Panel2), 2, 0);
  pg->addWidget(WMFontName, 2, 1);
  pg->addWidget(new QLabel(U("Größe"), Panel2), 3, 0);
  pg->addWidget(WMFontSizeUD, 3, 1);
  w->addWidget(Panel2);
  w->addStretch();
  Tabs->addTab(wm, U("Wasserzeichen"));

  // ---- Überwachung Druckaufträge
  auto* mon = new QWidget;
  auto* m = new QVBoxLayout(mon);
  m->addWidget(new QLabel(U("Überwachung von Druckaufträgen"), mon));
  cbTracePrinting = new QComboBox(mon);
  // The item order is the stored TracePrinting index: 0 automatic, 1 on, 2 off.
  cbTracePrinting->addItems({U("Automatisch*"), U("Einschalten"), U("Ausschalten")});
  m->addWidget(cbTracePrinting);
  m->addWidget(Note("Automatisch: Innerhalb einer Terminalsitzung ein-, sonst ausgeschaltet", mon));
  m->addSpacing(12);
  m->addWidget(new QLabel(U("Drucker zurücksetzen"), mon));
  cbPrinterReset = new QComboBox(mon);
  // Indices 0..3 in this order are stored as PrinterReset.
  cbPrinterReset->addItems({U("Automatisch*"), U("Immer Zurücksetzen mit Einstellungen"),
                            U("Immer Zurücksetzen auf Standard"), U("Nicht Zurücksetzen")});
  m->addWidget(cbPrinterReset);
  m->addWidget(Note("Automatisch: Innerhalb einer Terminalsitzung \"Immer Zurücksetzen mit \r\n"
                    "Einstellungen\", sonst \"Nicht zurücksetzen\"",
                    mon));
  auto* expl = Note("Der Drucker wird vor jedem Ansprechen des Druckertreibers zurückgesetzt\r\n\r\n"
                    "Automatisch\r\n\tStandard\r\nImmer Zurücksetzen mit Einstellungen\r\n"
                    "\tEs wird versucht, die Einstellungen des Druckers beizubehalten\r\n"
                    "Immer Zurücksetzen auf Standard\r\n"
                    "\tDie Einstellungen (innerhalb KESP) des Druckertreibers gehen verloren.\r\n"
                    "Nicht Zurücksetzen\r\n"
                    "\tDer Druckertreiber wird nicht zurückgesetzt, das Drucken entspricht \r\n"
                    "\tder dem einer lokalen Installation",
                    mon);
  // Tabs in the explanation are replaced by four spaces after the text is set, so the indented
  // lines show as four spaces.
  expl->setText(expl->text().replace(QLatin1Char('\t'), QStringLiteral("    ")));
  m->addWidget(expl);
  m->addStretch();
  Tabs->addTab(mon, U("Überwachung Druckaufträge"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn = new QPushButton(U("Schließen"), this);
  OKBtn->setDefault(true);
  buttons->addWidget(OKBtn);
  top->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  // Edits are collected: every Changed restarts this single-shot timer, so values are applied only
  // 400 ms after the last change, for example once a slider drag pauses.
  _UpdateTimer.setInterval(400);
  _UpdateTimer.setSingleShot(true);
  connect(&_UpdateTimer, &QTimer::timeout, this, [this] { ApplyValues(); });

  // Every slider, spin box, button and combo box change goes into Changed; the signal arguments
  // are dropped.
  for (QSlider* s : {RollSpeedBar, RandBar, MoveBar, WMBar})
    connect(s, &QSlider::valueChanged, this, [this] { Changed(); });
  for (QSpinBox* s : {WMLeftUD, WMTopUD, WMFontSizeUD})
    connect(s, &QSpinBox::valueChanged, this, [this] { Changed(); });
  // The list type is spelled out because the check boxes and radio buttons have different static
  // types and must be treated as QAbstractButton.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{CB_Invert, cbBlackText, RadioButton1,
                                                                  RadioButton2, cb_darker_watermark, WMRB})
    connect(b, &QAbstractButton::toggled, this, [this] { Changed(); });
  // The cast gives the font combo box and the plain combo boxes one element type for the list.
  for (QComboBox* c : {static_cast<QComboBox*>(WMFontName), cbTracePrinting, cbPrinterReset})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });

  // The controls are filled only after all connections exist; fLoading keeps their signals from
  // starting the timer.
  LoadValues();
  Tabs->setCurrentIndex(0);
}

void TDruckOptionen::LoadValues() {
  // Stays set for the whole load: each setter below emits a change signal, and Changed returns
  // early while this is true.
  fLoading = true;
  const TPrintModuleValues& pv = PrintModuleValues();
  const TDrawSettings& d = DrawSettings();
  RollSpeedBar->setValue(pv.RollSpeed);
  RadioButton2->setChecked(d.ShadSoftware);
  RadioButton1->setChecked(!d.ShadSoftware);
  cbBlackText->setChecked(d.PrintFontsBlack);
  // Only wmSimple == 1 checks the box; ApplyValues writes back 1 or 0.
  WMRB->setChecked(d.wmSimple == 1);
  WMLeftUD->setValue(d.wmLeft);
  WMTopUD->setValue(d.wmTop);
  WMFontName->setCurrentFont(QFont(Cp1252ToQString(d.wmFontName)));
  WMFontSizeUD->setValue(d.wmSize);
  RandBar->setValue(fViewer->RandBreite());
  // MoveSpeed is signed: its magnitude times ten goes to the slider and its sign to the invert
  // box, so -3.0 gives 30 and a checked box.
  MoveBar->setValue(static_cast<int>(std::lround(std::fabs(pv.MoveSpeed) * 10)));
  CB_Invert->setChecked(pv.MoveSpeed < 0);
  // Stored values outside -150..80 are shown at the nearer end, and the next apply writes that
  // clamped value back.
  WMBar->setValue(std::clamp(d.WatermarkLightness, WMBar->minimum(), WMBar->maximum()));
  cb_darker_watermark->setChecked(d.Raster2);
  // An out-of-range index selects the first or last item instead of leaving no item selected.
  cbTracePrinting->setCurrentIndex(std::clamp(pv.TracePrinting, 0, cbTracePrinting->count() - 1));
  cbPrinterReset->setCurrentIndex(std::clamp(pv.PrinterReset, 0, cbPrinterReset->count() - 1));
  fLoading = false;
  // Labels and enabled states are refreshed once here, because Changed skipped them during
  // loading.
  UpdateLabels();
  UpdateEnabled();
}

void TDruckOptionen::UpdateLabels() {
  RollSpeedLabel->setText(U("  &Rollen beim Seitenwechsel in ") + QString::number(RollSpeedBar->value()) +
                          U(" Schritten."));
  RandLabel->setText(U("  Seitenrandbreite (nur Vorschau) ") + QString::number(RandBar->value()) + U(" Pixel."));
  // The factor is shown with a German decimal comma and one digit, so slider value 30 reads 3,0.
  MoveLabel->setText(U("  Empfindlichkeitsfaktor ") +
                     QLocale(QLocale::German).toString(MoveBar->value() / 10.0, 'f', 1));
}

// The screen lightness group applies only to hardware watermarks, and the position and font panel
// only to the simple-text watermark.
void TDruckOptionen::UpdateEnabled() {
  GroupBox1->setEnabled(RadioButton1->isChecked());
  Panel2->setEnabled(WMRB->isChecked());
}

void TDruckOptionen::Changed() {
  // Ignores the signals raised by LoadValues.
  if (fLoading) return;
  UpdateLabels();
  UpdateEnabled();
  _UpdateTimer.start();
}

void TDruckOptionen::ApplyValues() {
  // Stops a pending timer, so a call from done is not followed by a second apply.
  _UpdateTimer.stop();
  TPrintModuleValues& pv = PrintModuleValues();
  TDrawSettings& d = DrawSettings();
  // For example, slider 45 with invert checked gives MoveSpeed -4.5.
  pv.MoveSpeed = MoveBar->value() / 10.0 * (CB_Invert->isChecked() ? -1 : 1);
  d.ShadSoftware = RadioButton2->isChecked();
  pv.RollSpeed = RollSpeedBar->value();
  d.WatermarkLightness = WMBar->value();
  d.Raster2 = cb_darker_watermark->isChecked();
  // The margin belongs to the viewer, not to the draw settings; done passes the same value to
  // WriteOptionsDialogSettings.
  fViewer->SetRandBreite(RandBar->value());
  d.wmLeft = WMLeftUD->value();
  d.wmTop = WMTopUD->value();
  // The font family is stored in CP-1252.
  d.wmFontName = QStringToCp1252(WMFontName->currentFont().family());
  d.wmSize = WMFontSizeUD->value();
  d.wmSimple = WMRB->isChecked() ? 1 : 0;
  pv.TracePrinting = cbTracePrinting->currentIndex();
  pv.PrinterReset = cbPrinterReset->currentIndex();
  d.PrintFontsBlack = cbBlackText->isChecked();
  // Redraws so that the new watermark and text settings become visible.
  fViewer->RedrawPages();
}

void TDruckOptionen::done(int r) {
  // Applies first so that the written settings include any edit still waiting on the timer; accept
  // and reject both end here, covering the button, Escape and the window's close button.
  ApplyValues();
  WriteOptionsDialogSettings(fViewer->RandBreite());
  QDialog::done(r);
}

}  // namespace kesp
