/*
 * Checks that TRegistrySettings stores typed values readably and maps registry-style keys onto INI
 * files. The first test writes through an instance bound to an explicit file. It checks the
 * defaults returned for missing or non-numeric values, then reads the raw file text once the
 * instance has synced and gone out of scope. The second test checks that MapKey folds the vendor
 * key's spelling to one organisation name and splits off any subkey as a prefix. It then points
 * the user-scope INI path at a temporary directory, so that instances opened with differently
 * spelled keys share one file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "common/settings.h"

using namespace kesp;

TEST(RegistrySettings, IntegersAreDecimalTextAndFallBackToTheDefault) {
  QTemporaryDir dir;
  const QString file = dir.filePath("s.ini");
  {
    // The explicit file path keeps every write inside the temporary directory, not in the user's
    // real settings.
    TRegistrySettings s(TRegistrySettings::kDefaultKey, file);
    EXPECT_EQ(s.ReadInteger("Nachdruck", "MaxDocsSection", 10000), 10000);  // missing
    s.WriteInteger("Nachdruck", "MaxDocsSection", 25000);
    s.WriteString("Nachdruck", "Order", "abc");
    s.WriteString("Nachdruck", "Leer", "");
    EXPECT_EQ(s.ReadInteger("Nachdruck", "MaxDocsSection", 10000), 25000);
    // Text that is not decimal digits yields the caller's default, just as an empty value does in
    // the next check.
    EXPECT_EQ(s.ReadInteger("Nachdruck", "Order", -1), -1);  // not a number
    EXPECT_EQ(s.ReadInteger("Nachdruck", "Leer", 7), 7);
    s.WriteBool("Update", "UseProxy", true);
    EXPECT_TRUE(s.ReadBool("Update", "UseProxy", false));
    EXPECT_TRUE(s.ValueExists("Nachdruck", "Order"));
    s.DeleteKey("Nachdruck", "Order");
    EXPECT_FALSE(s.ValueExists("Nachdruck", "Order"));
    // Syncing inside the scope makes the writes reach the disk before the file is read back as raw
    // text.
    s.Sync();
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_NE(text.indexOf("[Nachdruck]"), -1) << text.constData();
  EXPECT_NE(text.indexOf("MaxDocsSection=25000"), -1) << text.constData();
  // Booleans are written as 1, not as true or false.
  EXPECT_NE(text.indexOf("UseProxy=1"), -1) << text.constData();
}

TEST(RegistrySettings, VendorKeyMapsToOneFileWhateverItsCase) {
  QString org, prefix;
  TRegistrySettings::MapKey("Software\\Kesp Software", org, prefix);
  EXPECT_EQ(org, "KESP Software");
  EXPECT_EQ(prefix, "");
  TRegistrySettings::MapKey("Software\\KESP Software\\Update", org, prefix);
  EXPECT_EQ(org, "KESP Software");
  EXPECT_EQ(prefix, "Update");

  QTemporaryDir dir;
  // QSettings::setPath changes the process-wide INI location, so it must run before the key-based
  // instances are constructed for them to resolve to the temporary directory.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  {
    TRegistrySettings a("Software\\Kesp Software");
    a.WriteString("Update", "url", "http://example.invalid/scripts/UpdateServer.dll");
    a.Sync();
    EXPECT_EQ(a.FileName(), dir.path() + "/KESP Software.ini");
  }
  TRegistrySettings b("Software\\KESP Software\\Update");
  // Reading section "" through the Update key reaches the value that instance a wrote to section
  // Update, so the subkey prefix acts as the group.
  EXPECT_EQ(b.ReadString("", "url", ""), "http://example.invalid/scripts/UpdateServer.dll");
}
