#include "update/updatesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/safefile.h"
#include "common/settings.h"
#include "update/secretservice.h"

namespace kesp {

namespace {

const QString kSection = QStringLiteral("Update");
const QString kMarker = QStringLiteral("*protected*");        // user-only file
const QString kServiceMarker = QStringLiteral("*secret-service*");  // Secret Service

QString ReadSecret(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Written to a new user-only file in the same folder, renamed into place
// (a temporary file left by a killed program is removed by a later write).
bool WriteSecret(const QString& file, const QString& secret) {
  QDir().mkpath(QFileInfo(file).path());
  try {
    TSafeFile out(QFile::encodeName(file).toStdString(), TSafeFileMode::Private);
    out.Write(secret.toUtf8().toStdString());
    out.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

QString DefaultUpdateUrl() { return QStringLiteral("http://update.kesp-software.de/scripts/UpdateServer.dll"); }

QString ProxySecretFile(const TRegistrySettings& s) {
  const QFileInfo ini(s.FileName());
  return ini.path() + QLatin1Char('/') + ini.completeBaseName() + QStringLiteral(".proxypwd");
}

void TUpdateConnection::Read(const TRegistrySettings& s) {
  Url = s.ReadString(kSection, QStringLiteral("url"), QString());
  if (Url.trimmed().isEmpty()) Url = DefaultUpdateUrl();
  MyLastUrl = s.ReadString(kSection, QStringLiteral("mylasturl"), QString());
  UseProxy = s.ReadBool(kSection, QStringLiteral("UseProxy"), false);
  Proxy = s.ReadString(kSection, QStringLiteral("proxy"), QString());
  ProxyPort = s.ReadString(kSection, QStringLiteral("proxyport"), QString());
  Authentication = s.ReadBool(kSection, QStringLiteral("Authentication"), false);
  ProxyUser = s.ReadString(kSection, QStringLiteral("proxyuser"), QString());
  const QString stored = s.ReadString(kSection, QStringLiteral("proxypwd"), QString());
  if (stored == kServiceMarker) {
    const auto secret = SecretServiceLookup(s.FileName().toStdString());
    ProxyPassword = secret ? QString::fromStdString(*secret) : QString();
  } else {
    ProxyPassword = stored == kMarker ? ReadSecret(ProxySecretFile(s)) : stored;
  }
}

void TUpdateConnection::Write(TRegistrySettings& s) const {
  s.WriteString(kSection, QStringLiteral("url"), Url);
  s.WriteString(kSection, QStringLiteral("mylasturl"), MyLastUrl);
  s.WriteBool(kSection, QStringLiteral("UseProxy"), UseProxy);
  s.WriteString(kSection, QStringLiteral("proxy"), Proxy);
  s.WriteString(kSection, QStringLiteral("proxyport"), ProxyPort);
  s.WriteBool(kSection, QStringLiteral("Authentication"), Authentication);
  s.WriteString(kSection, QStringLiteral("proxyuser"), ProxyUser);
  const QString secretFile = ProxySecretFile(s);
  if (ProxyPassword.isEmpty()) {
    QFile::remove(secretFile);
    SecretServiceClear(s.FileName().toStdString());
    s.WriteString(kSection, QStringLiteral("proxypwd"), QString());
  } else if (SecretServiceStore(s.FileName().toStdString(), ProxyPassword.toStdString())) {
    QFile::remove(secretFile);
    s.WriteString(kSection, QStringLiteral("proxypwd"), kServiceMarker);
  } else if (WriteSecret(secretFile, ProxyPassword)) {
    s.WriteString(kSection, QStringLiteral("proxypwd"), kMarker);
  }
  // When the protected file cannot be written the value is not stored at all
  // (never in the clear); an older plain value is left as it was.
  s.Sync();
}

void SeedUpdateAddress(TRegistrySettings& s) {
  // A value missing for the user is read from the system-wide settings
  // (/etc/xdg) and kept for the user.
  const QString url = s.ReadString(kSection, QStringLiteral("url"), QString());
  if (url.trimmed().isEmpty()) return;
  s.WriteString(kSection, QStringLiteral("url"), url);
  if (s.ReadString(kSection, QStringLiteral("mylasturl"), QString()).isEmpty())
    s.WriteString(kSection, QStringLiteral("mylasturl"), url);
  s.Sync();
}

}  // namespace kesp
