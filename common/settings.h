#pragma once
// Per-user settings, addressed like the registry the program was written for:
// a key ("Software\Kesp Software"), a section below it ("Nachdruck") and a
// value name ("Order"). Integers and booleans are kept as text ("10000",
// "1"/"0") and read back with a default when missing or not a number.
//
// Storage: one INI file per vendor key through QSettings (IniFormat, user
// scope). "HKEY_CURRENT_USER\Software\Kesp Software\Nachdruck" value "Order"
// becomes the file $XDG_CONFIG_HOME/KESP Software.ini (normally
// ~/.config/KESP Software.ini), group [Nachdruck], key Order. The vendor part
// of the key is matched without regard to case, as the registry does, so
// "Software\KESP Software" is the same file. Deeper keys become nested groups
// ("Software\KESP Software\Update\{guid}" -> group "Update/{guid}").
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace kesp {

class TRegistrySettings {
 public:
  // The vendor key of this program.
  static constexpr const char* kDefaultKey = "Software\\Kesp Software";

  explicit TRegistrySettings(const QString& key = QString::fromLatin1(kDefaultKey));
  // The same layer on an explicit INI file (tests, portable installs).
  TRegistrySettings(const QString& key, const QString& iniFile);
  ~TRegistrySettings();
  TRegistrySettings(const TRegistrySettings&) = delete;
  TRegistrySettings& operator=(const TRegistrySettings&) = delete;

  QString ReadString(const QString& section, const QString& ident, const QString& def) const;
  // The stored text as a decimal integer; def when missing or not a number.
  int ReadInteger(const QString& section, const QString& ident, int def) const;
  // "1"/"0" (any other number counts as true); def when missing or not a number.
  bool ReadBool(const QString& section, const QString& ident, bool def) const;

  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteBool(const QString& section, const QString& ident, bool value);

  bool ValueExists(const QString& section, const QString& ident) const;
  void DeleteKey(const QString& section, const QString& ident);
  void EraseSection(const QString& section);
  QStringList ReadSection(const QString& section) const;  // value names

  // Writes pending changes to disk.
  void Sync();
  // The file the values live in.
  QString FileName() const;

  // Maps a registry key to the QSettings organisation name and the group
  // prefix below it ("Software\KESP Software\Update" -> "KESP Software", "Update").
  static void MapKey(const QString& key, QString& organisation, QString& groupPrefix);

 private:
  QString Group(const QString& section) const;
  QString Path(const QString& section, const QString& ident) const;

  std::unique_ptr<QSettings> fSettings;
  QString fPrefix;
};

}  // namespace kesp
