#pragma once
// Failures of the database layer, with the driver's message.
#include <QSqlError>
#include <QString>

#include "common/errors.h"

namespace kesp {

class EDatabaseError : public EKespError {
 public:
  explicit EDatabaseError(const std::string& message) : EKespError(message) {}
  // The driver's message (database text, then driver text). Every occurrence
  // of a non-empty secret (the password) is replaced by "*****".
  EDatabaseError(const QSqlError& error, const QString& secret = QString());
  // context, a line break, then the driver's message.
  EDatabaseError(const QString& context, const QSqlError& error, const QString& secret = QString());

  static QString MessageOf(const QSqlError& error, const QString& secret = QString());
  static QString Scrub(QString text, const QString& secret);
};

}  // namespace kesp
