/*
 * Builds database error texts from a QSqlError, joining the database and driver texts and masking
 * a password wherever it occurs.
 */
#include "reprint/dberror.h"

namespace kesp {

QString EDatabaseError::Scrub(QString text, const QString& secret) {
  if (!secret.isEmpty()) text.replace(secret, QStringLiteral("*****"));
  return text;
}

QString EDatabaseError::MessageOf(const QSqlError& error, const QString& secret) {
  QString db = error.databaseText().trimmed();
  QString drv = error.driverText().trimmed();
  QString text;
  // Both texts when they differ; otherwise whichever is not empty, so identical texts appear once.
  if (!db.isEmpty() && !drv.isEmpty() && db != drv)
    text = db + QLatin1Char('\n') + drv;
  else
    text = db.isEmpty() ? drv : db;
  if (text.isEmpty()) text = QStringLiteral("Unbekannter Datenbankfehler");
  return Scrub(text, secret);
}

EDatabaseError::EDatabaseError(const QSqlError& error, const QString& secret)
    : EKespError(MessageOf(error, secret).toStdString()) {}

// context is scrubbed on its own, since it can contain the secret too.
EDatabaseError::EDatabaseError(const QString& context, const QSqlError& error, const QString& secret)
    : EKespError((Scrub(context, secret) + QLatin1Char('\n') + MessageOf(error, secret)).toStdString()) {}

}  // namespace kesp
