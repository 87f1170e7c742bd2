#pragma once
// The options dialog "Druck Optionen": view, watermark and print-job
// monitoring settings. Changes take effect 400 ms after the last edit and on
// closing; closing (by any means) writes the settings.
#include <QDialog>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace kesp {

class TCustomDruckControl;

class TDruckOptionen : public QDialog {
 public:
  explicit TDruckOptionen(TCustomDruckControl* viewer, QWidget* parent = nullptr);

  // Loads the current values into the controls.
  void LoadValues();
  // Applies the controls' values at once (timer and closing).
  void ApplyValues();

  QTabWidget* Tabs;
  QSlider* RollSpeedBar;
  QLabel* RollSpeedLabel;
  QSlider* RandBar;
  QLabel* RandLabel;
  QSlider* MoveBar;
  QLabel* MoveLabel;
  QCheckBox* CB_Invert;
  QCheckBox* cbBlackText;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QGroupBox* GroupBox1;
  QSlider* WMBar;
  QCheckBox* cb_darker_watermark;
  QCheckBox* WMRB;
  QWidget* Panel2;
  QSpinBox* WMLeftUD;
  QSpinBox* WMTopUD;
  QFontComboBox* WMFontName;
  QSpinBox* WMFontSizeUD;
  QComboBox* cbTracePrinting;
  QComboBox* cbPrinterReset;
  QPushButton* OKBtn;
  QTimer _UpdateTimer;

  // Closing by any means applies the values and writes the settings.
  void done(int r) override;

 private:
  void Changed();
  void UpdateLabels();
  void UpdateEnabled();
  TCustomDruckControl* fViewer;
  bool fLoading = false;
};

}  // namespace kesp
