/*
 * Builds the "Export nach..." dialog, which collects the settings for a delimited text export. The
 * file name can be typed in or picked with the browse button. The delimiter list's index is mapped
 * to a character by DelimiterAt, and the check box sets whether column titles are written. The
 * text qualifier field is only shown and is not part of Options. Callers read FileName and Options
 * after exec has returned Accepted.
 */
#include "tables/ui/exportdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesp {

// The five characters must stay in the same order as the five captions added to DelimiterBox,
// because the list index is the only link between them.
QChar DelimiterAt(int index) {
  static const QChar kDelimiters[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(','), QLatin1Char('|'),
                                      QLatin1Char('^')};
  // Any index outside 0..4, such as -1 when the combo box has no current item, falls back to the
  // tab, the same as the first entry.
  return index >= 0 && index < 5 ? kDelimiters[index] : QLatin1Char('\t');
}

TExportDialog::TExportDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Export nach..."));
  auto* form = new QFormLayout;
  FileEdit = new QLineEdit(QStringLiteral("Dateiname.txt"), this);
  BrowseButton = new QPushButton(QStringLiteral("..."), this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FileEdit, 1);
  fileRow->addWidget(BrowseButton);
  form->addRow(QStringLiteral("&Dateiname"), fileRow);
  DelimiterBox = new QComboBox(this);
  DelimiterBox->addItems({QStringLiteral("Tabulator"), QStringLiteral("Semikolon"), QStringLiteral("Komma"),
                          QStringLiteral("|"), QStringLiteral("^")});
  DelimiterBox->setCurrentIndex(0);
  form->addRow(QStringLiteral("&Trennzeichen"), DelimiterBox);
  TitlesCheck = new QCheckBox(QStringLiteral("Mit Spaltenüberschriften"), this);
  TitlesCheck->setChecked(true);
  form->addRow(TitlesCheck);
  QualifierEdit = new QLineEdit(QStringLiteral("\""), this);
  // The field is read-only and Options never reads it, so it cannot change what is written.
  QualifierEdit->setReadOnly(true);
  form->addRow(QStringLiteral("Texterkennungszeichen"), QualifierEdit);
  ExportButton = new QPushButton(QStringLiteral("&Export"), this);
  ExportButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ExportButton);
  buttons->addWidget(CancelButton);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addLayout(buttons);
  connect(ExportButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(BrowseButton, &QPushButton::clicked, this, [this] {
    // The save dialog starts from the cleaned current name. Cancelling returns an empty string,
    // which leaves the edit unchanged.
    const QString f = QFileDialog::getSaveFileName(this, windowTitle(), FileName());
    if (!f.isEmpty()) FileEdit->setText(f);
  });
}

QString TExportDialog::FileName() const {
  QString f = FileEdit->text();
  // Every double quote is removed, not only the outer ones, and only then is the text trimmed. For
  // example, ` "C:\a b.txt" ` becomes `C:\a b.txt`.
  f.remove(QLatin1Char('"'));
  return f.trimmed();
}

TDelimitedOptions TExportDialog::Options() const {
  TDelimitedOptions o;
  o.delimiter = DelimiterAt(DelimiterBox->currentIndex());
  o.withTitles = TitlesCheck->isChecked();
  return o;
}

}  // namespace kesp
