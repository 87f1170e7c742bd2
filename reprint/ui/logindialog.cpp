/*
 * Builds the modal login dialog and wraps it as a TLoginPrompt. The dialog shows the database
 * name, a user field prefilled by the caller and a masked password field. Focus goes to the
 * password field when a user name is already known. The prompt copies the entries back into the
 * caller's strings only when the dialog is accepted.
 */
#include "reprint/ui/logindialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesp {

TLoginDialog::TLoginDialog(const QString& databaseName, const QString& user, QWidget* parent)
    : QDialog(parent), fUser(new QLineEdit(user)), fPassword(new QLineEdit) {
  setWindowTitle(QStringLiteral("Anmeldung an der Datenbank"));
  fPassword->setEchoMode(QLineEdit::Password);
  auto* layout = new QVBoxLayout(this);
  auto* db = new QLabel(QStringLiteral("Datenbank: %1").arg(databaseName));
  db->setWordWrap(true);
  layout->addWidget(db);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Benutzername:"), fUser);
  form->addRow(QStringLiteral("&Kennwort:"), fPassword);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  (user.isEmpty() ? fUser : fPassword)->setFocus();
}

QString TLoginDialog::UserName() const { return fUser->text(); }
QString TLoginDialog::Password() const { return fPassword->text(); }

TLoginPrompt DialogLoginPrompt(QWidget* parent) {
  // Returns false on cancel with user and password untouched; on OK the user name is replaced,
  // even by an empty entry.
  return [parent](const QString& databaseName, QString& user, QString& password) {
    TLoginDialog d(databaseName, user, parent);
    if (d.exec() != QDialog::Accepted) return false;
    user = d.UserName();
    // An empty entry keeps the default password of the program's settings.
    if (!d.Password().isEmpty()) password = d.Password();
    return true;
  };
}

}  // namespace kesp
