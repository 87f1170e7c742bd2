/*
 * Maps registry-style key, section and value names onto one QSettings INI file. MapKey splits the
 * key into an organisation, which names the file, and a group prefix. Group joins that prefix with
 * a section, and Path adds the value name. Every read and write goes through Path; numbers and
 * booleans are stored as text and parsed back with a fallback default.
 */
#include "common/settings.h"

#include <QSettings>

namespace kesp {

namespace {

// "\\Nachdruck\\" gives "Nachdruck", and "a\\b" gives "a/b".
QString ToGroup(QString s) {
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (s.startsWith(QLatin1Char('/'))) s.remove(0, 1);
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

}  // namespace

// "Software\\Kesp Software\\Update\\{guid}" gives organisation "KESP Software" and prefix
// "Update/{guid}"; an empty key gives "KESP Software" and an empty prefix.
void TRegistrySettings::MapKey(const QString& key, QString& organisation, QString& groupPrefix) {
  QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (!parts.isEmpty() && parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
    parts.pop_front();
  organisation = parts.isEmpty() ? QStringLiteral("KESP Software") : parts.takeFirst();
  // The registry does not tell case apart; the file system does.
  if (organisation.compare(QLatin1String("KESP Software"), Qt::CaseInsensitive) == 0)
    organisation = QStringLiteral("KESP Software");
  groupPrefix = parts.join(QLatin1Char('/'));
}

TRegistrySettings::TRegistrySettings(const QString& key) {
  QString org;
  MapKey(key, org, fPrefix);
  // An empty application name makes the organisation alone name the INI file.
  fSettings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, org, QString());
}

TRegistrySettings::TRegistrySettings(const QString& key, const QString& iniFile) {
  QString org;
  MapKey(key, org, fPrefix);
  // The organisation from MapKey is not used here; only fPrefix is kept.
  fSettings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

TRegistrySettings::~TRegistrySettings() = default;

// Prefix "Update" with section "" gives "Update", and with "Nachdruck" it gives
// "Update/Nachdruck".
QString TRegistrySettings::Group(const QString& section) const {
  const QString group = ToGroup(section);
  if (fPrefix.isEmpty()) return group;
  return group.isEmpty() ? fPrefix : fPrefix + QLatin1Char('/') + group;
}

QString TRegistrySettings::Path(const QString& section, const QString& ident) const {
  const QString group = Group(section);
  return group.isEmpty() ? ident : group + QLatin1Char('/') + ident;
}

QString TRegistrySettings::ReadString(const QString& section, const QString& ident,
                                      const QString& def) const {
  const QVariant v = fSettings->value(Path(section, ident));
  return v.isValid() ? v.toString() : def;
}

int TRegistrySettings::ReadInteger(const QString& section, const QString& ident, int def) const {
  const QVariant v = fSettings->value(Path(section, ident));
  if (!v.isValid()) return def;
  bool ok = false;
  // " 42 " reads as 42; "abc" or "true" yields def.
  const int n = v.toString().trimmed().toInt(&ok, 10);
  return ok ? n : def;
}

bool TRegistrySettings::ReadBool(const QString& section, const QString& ident, bool def) const {
  // "2" counts as true; text that is not a number gives def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegistrySettings::WriteString(const QString& section, const QString& ident,
                                    const QString& value) {
  fSettings->setValue(Path(section, ident), value);
}

void TRegistrySettings::WriteInteger(const QString& section, const QString& ident, int value) {
  fSettings->setValue(Path(section, ident), QString::number(value));
}

void TRegistrySettings::WriteBool(const QString& section, const QString& ident, bool value) {
  fSettings->setValue(Path(section, ident), value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TRegistrySettings::ValueExists(const QString& section, const QString& ident) const {
  return fSettings->contains(Path(section, ident));
}

void TRegistrySettings::DeleteKey(const QString& section, const QString& ident) {
  fSettings->remove(Path(section, ident));
}

void TRegistrySettings::EraseSection(const QString& section) {
  const QString group = Group(section);
  // QSettings::remove with an empty key would clear the whole current group, so an empty group
  // removes nothing.
  if (!group.isEmpty()) fSettings->remove(group);
}

QStringList TRegistrySettings::ReadSection(const QString& section) const {
  // childKeys lists only direct value names, not subgroups; endGroup restores the root group for
  // later calls.
  fSettings->beginGroup(Group(section));
  QStringList keys = fSettings->childKeys();
  fSettings->endGroup();
  return keys;
}

void TRegistrySettings::Sync() { fSettings->sync(); }

QString TRegistrySettings::FileName() const { return fSettings->fileName(); }

}  // namespace kesp
