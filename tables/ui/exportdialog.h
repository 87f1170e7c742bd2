#pragma once
// The dialog "Export nach...": file name, delimiter, captions on or off,
// the text qualifier shown.
#include <QDialog>

#include "tables/gridexport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kesp {

class TExportDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TExportDialog(QWidget* parent = nullptr);

  // The file name with its double quotes removed.
  QString FileName() const;
  TDelimitedOptions Options() const;

  QLineEdit* FileEdit;
  QPushButton* BrowseButton;
  QComboBox* DelimiterBox;
  QCheckBox* TitlesCheck;
  QLineEdit* QualifierEdit;
  QPushButton* ExportButton;
  QPushButton* CancelButton;
};

// The delimiters offered, in the order of the dialog's list.
QChar DelimiterAt(int index);

}  // namespace kesp
