#pragma once
// The login dialog before a database connection: user name and password.
// The password field never shows its text.
#include <QDialog>

#include "reprint/connection.h"

class QLineEdit;

namespace kesp {

class TLoginDialog : public QDialog {
  Q_OBJECT
 public:
  TLoginDialog(const QString& databaseName, const QString& user, QWidget* parent = nullptr);
  QString UserName() const;
  QString Password() const;
  QLineEdit* UserEdit() const { return fUser; }
  QLineEdit* PasswordEdit() const { return fPassword; }

 private:
  QLineEdit* fUser;
  QLineEdit* fPassword;
};

// A prompt that shows TLoginDialog (modal, on parent).
TLoginPrompt DialogLoginPrompt(QWidget* parent);

}  // namespace kesp
