#pragma once
// The table print preview of a grid: the options dialog "Daten Exportieren",
// the progress window "Fortschritt" and the preview window "Druckvorschau"
// with the print viewer.
#include <QDialog>
#include <QString>
#include <memory>

#include "tables/gridprint.h"

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kesp {

class TDruckControl;
class TRegistrySettings;

class TDruckDatasetOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the stored values of settings; "Einstellungen speichern" stores them.
  TDruckDatasetOptionsDialog(TRegistrySettings& settings, QWidget* parent = nullptr);

  TGridPrintOptions Options() const;
  void SetOptions(const TGridPrintOptions& o);
  void SaveSettings();

  QLineEdit* TitleEdit;
  QComboBox* FormatBox;
  QCheckBox* DateCheck;
  QCheckBox* TimeCheck;
  QCheckBox* PageCheck;
  QFontComboBox* FontBox;
  QSpinBox* TextSize;
  QSpinBox* TitleSize;
  QSpinBox* FooterSize;
  QPushButton* SaveButton;
  QPushButton* OkButton;

 private:
  TRegistrySettings& fSettings;
  TGridPrintOptions fStored;
};

// The font the dialog offers: the stored one when installed, else
// "Tahoma", else "Arial", else the default family.
QString AvailableFont(const QString& wanted);

class TGridPreviewWindow : public QDialog {
  Q_OBJECT
 public:
  TGridPreviewWindow(const QString& title, QWidget* parent = nullptr);
  TDruckControl* Viewer() const { return fViewer; }
  QLabel* Heading() const { return fHeading; }

 private:
  TDruckControl* fViewer;
  QLabel* fHeading;
};

// The progress window: percentage, page count and a small picture of the
// last finished page.
class TGridPrintProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TGridPrintProgress(QWidget* parent = nullptr);
  void Show(int percent, int pages, const QImage& lastPage);
  QLabel* Text;
  QProgressBar* Bar;
  QLabel* Picture;
};

// Builds the printed table of the grid into a new preview window (not yet
// shown); nullptr when building failed (the error was shown).
std::unique_ptr<TGridPreviewWindow> BuildGridPreview(const QAbstractItemModel& model, const TGridColumns& columns,
                                                     const TGridPrintOptions& options, QWidget* parent);

// The whole command: options dialog, then the preview (modal).
void RunGridPrintPreview(const QAbstractItemModel& model, const TGridColumns& columns, QWidget* parent);

}  // namespace kesp
