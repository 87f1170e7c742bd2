// The pieces of the update client that need no server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/settings.h"
#include "tests/update/updatefixture.h"
#include "update/fileinfo.h"
#include "update/pathguard.h"
#include "update/systemops.h"
#include "update/updatesettings.h"
#include "update/urlencode.h"
#include "update/versionnote.h"

namespace kesp {
namespace {

// Letters and digits stay as they are, a space becomes +, and every other byte becomes % plus two
// lowercase hex digits. Text is first converted to code page 1252, so ö gives %f6 and ß gives %df,
// and the empty string stays empty.
TEST(UrlEncode, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"UPDATE-NACHDRUCK", "UPDATE%2dNACHDRUCK"},
      {"$SYSTEM.FILES", "%24SYSTEM%2eFILES"},
      {"", ""},
      {"a b", "a+b"},
      {"\\LIB\\x.dll", "%5cLIB%5cx%2edll"},
      {"Größe", "Gr%f6%dfe"},  // code page 1252 bytes
      {"09azAZ", "09azAZ"},
      {"%&=?", "%25%26%3d%3f"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

// Item builds a record for a.exe; the table below gives server and local records the same name so
// that they are compared at all.
THTMLFileInfoInfoItem Item(const QString& version, double date, bool exists = true) {
  THTMLFileInfoInfoItem i;
  i.FileName = QStringLiteral("a.exe");
  i.Version = version;
  i.Date = date;
  i.Exist = exists;
  return i;
}

TEST(VersionComparison, Table) {
  // Each dotted part is padded to six digits, so plain text comparison orders them by number: 30
  // becomes 000030, which sorts above 000004.
  EXPECT_EQ(VersionPropper(QStringLiteral("1.2.30.4")), QStringLiteral("000001.000002.000030.000004"));
  struct Case {
    const char* server;
    double serverDate;
    const char* local;
    double localDate;
    bool localExists;
    bool update;
  } cases[] = {
      {"1.10", 100, "1.9", 100, true, true},        // padded parts: 10 > 9
      {"1.9", 100, "1.10", 100, true, false},
      {"1.0.0.1", 100, "1.0.0.0", 200, true, true},  // newer version wins over an older date
      {"1.0.0.0", 100, "1.0.0.0", 100, true, false},
      {"1.0.0.0", 200, "1.0.0.0", 100, true, true},  // same version, later date
      {"", 100, "", 200, true, false},               // no version: the date decides
      {"", 200, "", 100, true, true},
      {"", 100, "", 100, true, false},
      {"2.0", 100, "", 100, false, true},            // missing file is always offered
      {"", 1, "", 100, false, true},
      {"1.0A", 100, "1.0B", 100, true, false},       // text versions compare as text
      {"1.0B", 100, "1.0A", 100, true, true},
  };
  for (const auto& c : cases) {
    THTMLFileInfoInfoItem s = Item(QString::fromLatin1(c.server), c.serverDate);
    // The local record hangs off the server record as Lokal, and UpdateThis compares the two.
    s.Lokal = std::make_unique<THTMLFileInfoInfoItem>(Item(QString::fromLatin1(c.local), c.localDate, c.localExists));
    EXPECT_EQ(s.UpdateThis(), c.update) << c.server << " vs " << c.local;
  }
  THTMLFileInfoInfoItem none = Item(QStringLiteral("9"), 100);
  EXPECT_FALSE(none.UpdateThis());  // no installed record at all
  THTMLFileInfoInfoItem other = Item(QStringLiteral("9"), 100);
  other.Lokal = std::make_unique<THTMLFileInfoInfoItem>(Item(QStringLiteral("1"), 1));
  other.Lokal->FileName = QStringLiteral("b.exe");
  EXPECT_FALSE(other.UpdateThis());  // a different file
  // A date that went through a file time stamp compares equal.
  THTMLFileInfoInfoItem ms = Item(QString(), 46000.123456789012);
  // FromTDateTime followed by ToTDateTime loses the precision a file time stamp cannot hold;
  // UpdateThis still has to treat the two dates as equal.
  ms.Lokal = std::make_unique<THTMLFileInfoInfoItem>(Item(QString(), ToTDateTime(FromTDateTime(46000.123456789012))));
  EXPECT_FALSE(ms.UpdateThis());
}

TEST(FileInfo, WireRecordRoundTrip) {
  THTMLInfoList list;
  auto a = std::make_unique<THTMLFileInfoInfoItem>();
  a->FileName = QStringLiteral("Größe.txt");
  a->Date = 45123.5;
  a->Size = 123456;
  a->FolderAlias = QStringLiteral("\\LIB");
  a->Version = QStringLiteral("1.2.3.4");
  list.Items.push_back(std::move(a));
  list.Items.push_back(std::make_unique<THTMLFileInfoInfoItem>());
  const QByteArray wire = list.SaveToStream();
  // A 4-byte count followed by one fixed-size record per item, the empty item included.
  ASSERT_EQ(wire.size(), 4 + 2 * kFileInfoRecordSize);
  EXPECT_EQ(uchar(wire[4]), 9);                       // length byte
  // The name starts with a length byte (9 for "Größe.txt"), so offset 4+1+2 is its third
  // character, ö, stored as one code page 1252 byte.
  EXPECT_EQ(uchar(wire[4 + 1 + 2]), 0xF6);            // "ö" in code page 1252
  THTMLInfoList back;
  back.LoadFromStream(wire);
  ASSERT_EQ(back.Items.size(), 2u);
  EXPECT_EQ(back.Items[0]->FileName, QStringLiteral("Größe.txt"));
  EXPECT_EQ(back.Items[0]->Date, 45123.5);
  EXPECT_EQ(back.Items[0]->Size, 123456);
  EXPECT_EQ(back.Items[0]->FolderAlias, QStringLiteral("\\LIB"));
  // ServerPath drops the leading backslash of the alias and joins alias and name with a backslash.
  EXPECT_EQ(back.Items[0]->ServerPath(), QStringLiteral("LIB\\Größe.txt"));
  // Damaged lists: short, negative or too large counts.
  for (const QByteArray& bad : {wire.left(3), wire.left(wire.size() - 1), QByteArray("\xff\xff\xff\xff", 4)})
    EXPECT_THROW(back.LoadFromStream(bad), std::exception);
}

TEST(VersionNote, OurProgramsCarryTheirVersion) {
  const QString v = ReadVersionNote(QStringLiteral(KESP_NACHLADER));
  EXPECT_FALSE(v.isEmpty());
  EXPECT_FALSE(HasNonNumericVersion(v)) << v.toStdString();
  // Three dots means four numeric parts.
  EXPECT_EQ(v.count(QLatin1Char('.')), 3);
  QTemporaryDir d;
  test::WriteFile(d.path() + QStringLiteral("/t.txt"), "not an ELF file");
  EXPECT_TRUE(ReadVersionNote(d.path() + QStringLiteral("/t.txt")).isEmpty());
  // The file starts like an ELF header but the rest is filler, so reading the version note has to
  // fail without a crash.
  test::WriteFile(d.path() + QStringLiteral("/bad"), QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(100, '\xff'));
  EXPECT_TRUE(ReadVersionNote(d.path() + QStringLiteral("/bad")).isEmpty());  // damaged: no crash
  // An installed program against a server record.
  QFile::copy(QStringLiteral(KESP_NACHLADER), d.path() + QStringLiteral("/nachlader"));
  THTMLFileInfoInfoItem s;
  s.FileName = QStringLiteral("nachlader");
  s.Version = QStringLiteral("999.0.0.0");
  s.Lokal = std::make_unique<THTMLFileInfoInfoItem>();
  // LoadLikeFile fills the local record from the copy on disk, including the version note read
  // from the program.
  s.Lokal->LoadLikeFile(&s, d.path(), QString(), s.FileName);
  EXPECT_EQ(s.Lokal->Version, v);
  EXPECT_TRUE(s.UpdateThis());
  s.Version = v;
  s.Date = 1;
  // With equal versions the dates decide, and a server date of 1 is older than the installed file.
  EXPECT_FALSE(s.UpdateThis());
}

TEST(PathGuard, ConfinedToBase) {
  QTemporaryDir d;
  // base is built from the canonical temp path, so the exact path compared at the end has no links
  // in it.
  const QString base = QDir(d.path()).canonicalPath() + QStringLiteral("/base");
  QDir().mkpath(base + QStringLiteral("/sub"));
  QDir().mkpath(d.path() + QStringLiteral("/outside"));
  ASSERT_EQ(::symlink(QFile::encodeName(d.path() + QStringLiteral("/outside")).constData(),
                      QFile::encodeName(base + QStringLiteral("/link")).constData()), 0);
  struct Case {
    const char* rel;
    bool ok;
  } cases[] = {
      {"a.txt", true},        {"sub\\a.txt", true},   {"\\sub\\a.txt", false}, {"/etc/passwd", false},
      {"C:\\x.exe", false},   {"..\\x", false},       {"sub/../../x", false},  {"link/x", false},
      {"link", true},  // the link itself may be replaced or removed
      {"new/deeper/x", true}, {"a\nb", false},        {"", false},
  };
  for (const auto& c : cases) {
    if (c.ok) EXPECT_NO_THROW(ConfinedPath(base, QString::fromLatin1(c.rel))) << c.rel;
    else EXPECT_THROW(ConfinedPath(base, QString::fromLatin1(c.rel)), EPathRefused) << c.rel;
  }
  EXPECT_EQ(ConfinedPath(base, QStringLiteral("sub\\a.txt")), base + QStringLiteral("/sub/a.txt"));
}

TEST(SystemLines, Parsing) {
  // Of the eight lines, the comment line, the blank line and the COPY line yield nothing. DEL is
  // matched without regard to case, a # starts a comment after the text, and RUN without a number
  // gets timeOut 0 and keeps the whole rest as its text.
  const auto lines = ParseSystemLines(
      "# only a comment\r\n\r\nDEL old.dll  # gone\r\ndel Plugins\\\r\nRUN 5000 setup.sh -q\r\n"
      "RUN -1 helper\r\nRUN tool arg\r\nCOPY x y\r\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].kind, TSystemLine::Delete);
  EXPECT_EQ(lines[0].text, QStringLiteral("old.dll"));
  EXPECT_EQ(lines[1].text, QStringLiteral("Plugins\\"));
  EXPECT_EQ(lines[2].kind, TSystemLine::Run);
  EXPECT_EQ(lines[2].timeOut, 5000);
  EXPECT_EQ(lines[2].text, QStringLiteral("setup.sh -q"));
  EXPECT_EQ(lines[3].timeOut, -1);
  EXPECT_EQ(lines[4].timeOut, 0);
  EXPECT_EQ(lines[4].text, QStringLiteral("tool arg"));
  // FF FE is the byte-order mark for UTF-16 little endian; "DEL ä.txt" is 9 characters, so 18
  // bytes with no terminating zero.
  const QByteArray utf16 = QByteArray("\xff\xfe", 2) +
                           QByteArray(reinterpret_cast<const char*>(u"DEL ä.txt"), 18);
  const auto u = ParseSystemLines(utf16);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].text, QStringLiteral("ä.txt"));
}

TEST(UpdateSettings, ProxyPasswordKeptForTheUserOnly) {
  qputenv("KESP_NO_SECRET_SERVICE", "1");  // the user-only file, also on a desktop with a keyring
  QTemporaryDir d;
  const QString ini = d.path() + QStringLiteral("/s.ini");
  {
    // The inner scope destroys the first settings object before the file is read back.
    TRegistrySettings s(QStringLiteral("Software\\KESP Software"), ini);
    s.WriteString(QStringLiteral("Update"), QStringLiteral("proxypwd"), QStringLiteral("old-plain"));
    s.Sync();
    TUpdateConnection c;
    c.Read(s);
    EXPECT_EQ(c.ProxyPassword, QStringLiteral("old-plain"));  // an older plain value is still read
    c.ProxyPassword = QStringLiteral("geheim!");
    c.Write(s);
  }
  // The new password goes to a separate secret file; neither it nor the old plain value stays in
  // the ini.
  EXPECT_FALSE(test::ReadAll(ini).contains("geheim")) << "password in the settings file";
  EXPECT_FALSE(test::ReadAll(ini).contains("old-plain"));
  TRegistrySettings s(QStringLiteral("Software\\KESP Software"), ini);
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(ProxySecretFile(s)).constData(), &st), 0);
  // Mode 0600: only the owner may read and write the secret file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TUpdateConnection c;
  c.Read(s);
  EXPECT_EQ(c.ProxyPassword, QStringLiteral("geheim!"));
  // No URL was ever written, so Read falls back to the default.
  EXPECT_EQ(c.Url, DefaultUpdateUrl());
}

}  // namespace
}  // namespace kesp
