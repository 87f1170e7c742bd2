/*
 * Runs the grid print preview. RunGridPrintPreview opens a settings key and shows the options
 * dialog. Once it is accepted, BuildGridPreview fills a print job from the model and columns while
 * a progress window is updated. It then saves the job into a memory stream and loads that stream
 * into the preview window's viewer, which is shown maximized and modal. The options dialog keeps
 * the stored options in fStored, and Options lays the widget values over a copy of them.
 */
#include "tables/ui/gridpreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/settings.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "render/page/pageexport.h"
#include "viewer/druckcontrol.h"

namespace kesp {

// Names are compared case-insensitively, and the candidate is returned as it was passed in. For
// example, a stored "tahoma" is returned as "tahoma" rather than in the font database's spelling.
QString AvailableFont(const QString& wanted) {
  const QStringList families = QFontDatabase::families();
  for (const QString& f : {wanted, QStringLiteral("Tahoma"), QStringLiteral("Arial")})
    if (families.contains(f, Qt::CaseInsensitive)) return f;
  return QApplication::font().family();
}

TDruckDatasetOptionsDialog::TDruckDatasetOptionsDialog(TRegistrySettings& settings, QWidget* parent)
    : QDialog(parent), fSettings(settings) {
  setWindowTitle(QStringLiteral("Daten Exportieren"));
  auto* form = new QFormLayout;
  TitleEdit = new QLineEdit(this);
  form->addRow(QStringLiteral("Überschrift der Druckliste"), TitleEdit);
  FormatBox = new QComboBox(this);
  FormatBox->addItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  form->addRow(QStringLiteral("Format"), FormatBox);
  DateCheck = new QCheckBox(QStringLiteral("Datum"), this);
  TimeCheck = new QCheckBox(QStringLiteral("Uhrzeit"), this);
  PageCheck = new QCheckBox(QStringLiteral("Seitenzahl"), this);
  form->addRow(DateCheck);
  form->addRow(TimeCheck);
  form->addRow(PageCheck);
  FontBox = new QFontComboBox(this);
  form->addRow(QStringLiteral("Schriftart"), FontBox);
  // The lambda captures form by reference, so it is only valid inside this constructor. The range
  // 1..100 means that a stored size outside it is clamped by QSpinBox::setValue.
  auto spin = [&](const QString& label) {
    auto* s = new QSpinBox(this);
    s->setRange(1, 100);
    form->addRow(label, s);
    return s;
  };
  TextSize = spin(QStringLiteral("Größe Text"));
  TitleSize = spin(QStringLiteral("Größe Überschrift"));
  FooterSize = spin(QStringLiteral("Größe Fußzeile"));
  SaveButton = new QPushButton(QStringLiteral("Einstellungen speichern"), this);
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveSettings(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  OkButton = buttons->button(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(SaveButton);
  l->addWidget(buttons);
  // fStored is read before SetOptions. It also serves as the base in Options, so fields the dialog
  // does not show keep their stored values.
  fStored = TGridPrintOptions::Read(settings);
  SetOptions(fStored);
}

void TDruckDatasetOptionsDialog::SetOptions(const TGridPrintOptions& o) {
  TitleEdit->setText(o.title);
  FormatBox->setCurrentIndex(o.landscape ? 1 : 0);
  DateCheck->setChecked(o.date);
  TimeCheck->setChecked(o.time);
  PageCheck->setChecked(o.pageNumber);
  // When the stored font is not installed, the fallback family is shown, and Options then returns
  // that fallback rather than the stored name.
  FontBox->setCurrentFont(QFont(AvailableFont(o.fontName)));
  TextSize->setValue(o.fontSize);
  TitleSize->setValue(o.titleSize);
  FooterSize->setValue(o.footerSize);
}

TGridPrintOptions TDruckDatasetOptionsDialog::Options() const {
  // Starting from a copy of fStored keeps every TGridPrintOptions field that has no widget here.
  TGridPrintOptions o = fStored;
  o.title = TitleEdit->text();
  o.landscape = FormatBox->currentIndex() == 1;
  o.date = DateCheck->isChecked();
  o.time = TimeCheck->isChecked();
  o.pageNumber = PageCheck->isChecked();
  o.fontName = FontBox->currentFont().family();
  o.fontSize = TextSize->value();
  o.titleSize = TitleSize->value();
  o.footerSize = FooterSize->value();
  return o;
}

void TDruckDatasetOptionsDialog::SaveSettings() {
  // Saves the values currently on screen without closing the dialog. Later Options calls then
  // start from these values.
  fStored = Options();
  fStored.Save(fSettings);
}

TGridPreviewWindow::TGridPreviewWindow(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Druckvorschau"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  auto* l = new QVBoxLayout(this);
  fHeading = new QLabel(title, this);
  QFont f = fHeading->font();
  f.setBold(true);
  // The heading is 1.4 times the label's default size, for example 9 pt becomes 12.6 pt.
  f.setPointSizeF(f.pointSizeF() * 1.4);
  fHeading->setFont(f);
  l->addWidget(fHeading);
  fViewer = new TDruckControl(this);
  l->addWidget(fViewer, 1);
}

TGridPrintProgress::TGridPrintProgress(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Fortschritt"));
  auto* l = new QVBoxLayout(this);
  Text = new QLabel(QStringLiteral("Datenmenge fetchen..."), this);
  Bar = new QProgressBar(this);
  Bar->setRange(0, 100);
  Picture = new QLabel(this);
  Picture->setFixedSize(160, 160);
  Picture->setAlignment(Qt::AlignCenter);
  l->addWidget(Text);
  l->addWidget(Bar);
  l->addWidget(Picture, 0, Qt::AlignHCenter);
}

void TGridPrintProgress::Show(int percent, int pages, const QImage& lastPage) {
  // Out-of-range values are clamped, so 130 shows as 100 and -5 shows as 0.
  Bar->setValue(std::clamp(percent, 0, 100));
  Text->setText(QStringLiteral("%1 Seiten").arg(pages));
  if (!lastPage.isNull())
    Picture->setPixmap(QPixmap::fromImage(lastPage.scaled(Picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // The build runs synchronously on the GUI thread, so events are pumped here to repaint the
  // window. User input is left out so that clicks cannot act during the build.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<TGridPreviewWindow> BuildGridPreview(const QAbstractItemModel& model, const TGridColumns& columns,
                                                     const TGridPrintOptions& options, QWidget* parent) {
  auto window = std::make_unique<TGridPreviewWindow>(options.title, parent);
  // The progress window is shown modeless and lives on the stack, so it closes when this function
  // returns, both on success and after an error.
  TGridPrintProgress progress(parent);
  progress.show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  try {
    // BusyCursor and TDruckJob live inside the try, so the cursor is restored before ShowError
    // opens its message.
    BusyCursor busy;
    TDruckJob job;
    BuildGridPrintJob(job, model, &columns, options, [&](int percent, int pages) {
      // The progress is updated for every page below 50 and then only for every tenth page. For
      // example, pages 51 to 59 are skipped and page 60 is shown.
      if (pages < 50 || pages % 10 == 0) {
        QImage last;
        // The thumbnail uses index pages - 2. With 3 pages this is index 1, the page before the
        // newest one, so nothing is drawn until there are two pages.
        if (pages > 1) last = RenderPageImage(*job.Pages(pages - 2), 20);
        progress.Show(percent, pages, last);
      }
    });
    // The finished job goes to the viewer as a print file would.
    auto ms = std::make_unique<TMemoryStream>();
    job.SaveToStream(*ms);
    // The stream is rewound to the start so the viewer reads the job from its first byte, not from
    // the end where saving left off.
    ms->SetPosition(0);
    window->Viewer()->LoadFromStream(std::move(ms));
    window->Viewer()->SetZoom(kZoomPageWidth);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return nullptr;
  }
  return window;
}

void RunGridPrintPreview(const QAbstractItemModel& model, const TGridColumns& columns, QWidget* parent) {
  // The settings object must outlive the dialog, which keeps a reference to it. Both are locals of
  // this function, and the settings are declared first.
  TRegistrySettings settings(QString::fromLatin1(kGridPrintKey));
  TDruckDatasetOptionsDialog dialog(settings, parent);
  if (dialog.exec() != QDialog::Accepted) return;
  std::unique_ptr<TGridPreviewWindow> window = BuildGridPreview(model, columns, dialog.Options(), parent);
  // A failed build has already shown its error, so nothing more is done here.
  if (!window) return;
  window->setWindowState(Qt::WindowMaximized);
  window->exec();
}

}  // namespace kesp
