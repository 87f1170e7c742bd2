// The channel protocol: header layout, block arithmetic, header checks, the
// image set, transfer sizes, and the add-on's name confinement.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "termserv/bridge.h"
#include "termserv/proto/imageset.h"
#include "termserv/proto/tsheader.h"
#include "termserv/workstation/confine.h"
#include "termserv/workstation/scan.h"
#include "tests/termserv/workstation_process.h"

namespace kesp::ts {
namespace {

template <typename T>
T At(const THeaderBytes& b, int offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

TEST(TsHeader, FieldsSitAtTheirOffsets) {
  TTSInfoRecord h;
  h.ResponseType = kLoadServerFile;
  h.FileName = "%TEMP%.bwa";
  h.Execute = 3;
  // Eight distinct bytes make a swapped or shifted 64-bit field show up.
  h.FullSize = 0x0102030405060708;
  h.BlockSize = 262144;
  h.Blocks = 7;
  h.Block = 5;
  const THeaderBytes b = EncodeHeader(h);
  static_assert(sizeof(b) == 344);
  // The int32 1 sits at 0, then a length byte at 4 with a 50-byte text from 5. A length byte at 55
  // precedes a 255-byte name from 56, with Execute at 311. FullSize, BlockSize, Blocks and Block
  // follow as int64 at 312, 320, 328 and 336, for 344 bytes in all.
  EXPECT_EQ(At<int32_t>(b, 0), 1);
  EXPECT_EQ(b[4], 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5]), 16), "LOAD_SERVER_FILE");
  EXPECT_EQ(b[5 + 16], 0);  // zero-filled behind the text
  EXPECT_EQ(b[55], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[56]), 10), "%TEMP%.bwa");
  EXPECT_EQ(b[311], 3);
  EXPECT_EQ(At<int64_t>(b, 312), 0x0102030405060708);
  EXPECT_EQ(At<int64_t>(b, 320), 262144);
  EXPECT_EQ(At<int64_t>(b, 328), 7);
  EXPECT_EQ(At<int64_t>(b, 336), 5);
  const TTSInfoRecord back = DecodeHeader(b.data());
  EXPECT_EQ(back.ResponseType, h.ResponseType);
  EXPECT_EQ(back.FileName, h.FileName);
  EXPECT_EQ(back.FullSize, h.FullSize);
  EXPECT_EQ(back.Block, 5);
}

TEST(TsHeader, LongTextsAreCutToTheirFields) {
  TTSInfoRecord h;
  h.ResponseType = std::string(80, 'C');
  h.FileName = std::string(400, 'F');
  const TTSInfoRecord back = DecodeHeader(EncodeHeader(h).data());
  // Encoding keeps only as much text as each field holds: 50 and 255 characters.
  EXPECT_EQ(back.ResponseType.size(), 50u);
  EXPECT_EQ(back.FileName.size(), 255u);
}

TEST(TsHeader, Blocks) {
  struct Case {
    int64_t size, block, blocks, last;
  } cases[] = {{1, 262144, 1, 1}, {262144, 262144, 1, 262144}, {262145, 262144, 2, 1},
               {52428800, 262144, 200, 262144}, {52428801, 524288, 101, 1}};
  // BlockCount rounds up. 262145 / 262144 gives 2 blocks with 1 byte in the last. 52428801 /
  // 524288 gives 100 full blocks and a 101st of 1 byte.
  for (const Case& c : cases) {
    EXPECT_EQ(BlockCount(c.size, c.block), c.blocks) << c.size;
    EXPECT_EQ(BlockLength(c.size, c.block, c.blocks), c.last) << c.size;
    // Asking for the block after the last one gives 0 bytes.
    EXPECT_EQ(BlockLength(c.size, c.block, c.blocks + 1), 0);
  }
  // Empty or negative sizes and a block size of 0 give no blocks.
  EXPECT_EQ(BlockCount(0, 262144), 0);
  EXPECT_EQ(BlockCount(10, 0), 0);
  EXPECT_EQ(BlockCount(-10, 5), 0);
}

TEST(TsHeader, DataHeaderChecks) {
  auto h = [](int64_t full, int64_t bs, int64_t blocks, int64_t block = 0) {
    TTSInfoRecord r;
    r.FullSize = full;
    r.BlockSize = bs;
    r.Blocks = blocks;
    r.Block = block;
    return r;
  };
  // An empty string means accepted; anything else is the reason. The second argument caps FullSize
  // (2000 over 1000 is refused) and the third caps BlockSize (524288 over 262144 is refused).
  EXPECT_EQ(CheckDataHeader(h(262145, 262144, 2), 1 << 30, 262144), "");
  EXPECT_NE(CheckDataHeader(h(0, 262144, 0), 1 << 30, 262144), "");
  EXPECT_NE(CheckDataHeader(h(2000, 262144, 1), 1000, 262144), "");
  EXPECT_NE(CheckDataHeader(h(100, 524288, 1), 1 << 30, 262144), "");
  // 100 bytes in blocks of 10 need exactly 10 blocks, so 11 is refused. A header whose Block is 3
  // is refused too.
  EXPECT_NE(CheckDataHeader(h(100, 10, 11), 1 << 30, 262144), "");
  EXPECT_NE(CheckDataHeader(h(100, 10, 10, 3), 1 << 30, 262144), "");
  // Even with the size cap at INT64_MAX, one block of 262144 cannot carry INT64_MAX bytes.
  EXPECT_NE(CheckDataHeader(h(INT64_MAX, 262144, 1), INT64_MAX, 262144), "");
}

TEST(TsImageSet, RoundTripWithAnEmptyEntry) {
  const std::vector<TScanImage> in = {{"eins", "AAAA"}, {"", ""}, {std::string(70, 'n'), "BB"}};
  const std::string bytes = WriteImageSet(in);
  // A 4-byte count comes first. Each entry then has a 4-byte length, a 65-byte name field and the
  // data, but the empty entry takes only its 4 bytes.
  EXPECT_EQ(bytes.size(), 4u + (4 + 65 + 4) + 4 + (4 + 65 + 2));
  std::vector<TScanImage> out;
  std::string error;
  ASSERT_TRUE(ReadImageSet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].name, "eins");
  EXPECT_EQ(out[0].data, "AAAA");
  EXPECT_TRUE(out[1].data.empty());
  // The 70-character name comes back cut to 64.
  EXPECT_EQ(out[2].name, std::string(64, 'n'));
}

TEST(TsImageSet, DamagedSetsAreReportedNotTrusted) {
  const std::string good = WriteImageSet({{"a", "xyz"}});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count too large", std::string("\xff\xff\xff\x7f", 4) + good.substr(4)},
      {"negative count", std::string("\xff\xff\xff\xff", 4)},
      {"length beyond the end", good.substr(0, 4) + std::string("\x00\x00\x00\x40", 4) + good.substr(8)},
      {"cut in the name", good.substr(0, 20)},
      {"cut in the data", good.substr(0, good.size() - 1)},
      {"no count", "ab"},
  };
  // One case has a count of 0x7fffffff with only one entry present, another a negative count.
  // Another has an entry length of 0x40000000, two are cut inside the name or the data, and one
  // has fewer than 4 bytes. Each must fail with a reason rather than trusting the stated sizes.
  for (const Case& c : cases) {
    std::vector<TScanImage> out;
    std::string error;
    EXPECT_FALSE(ReadImageSet(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out, error))
        << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(TsTransferSize, UnitsAndDecimals) {
  // The expected texts use German separators. The default locale is set for the whole process.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  struct Case {
    int64_t size;
    const char* text;
  } cases[] = {{0, "0 Byte"},          {50000, "50.000 Byte"},  {50001, "50,0 KB"},     {500000, "500,0 KB"},
               {500001, "500 KB"},     {600000, "600 KB"},      {50000000, "50.000 KB"}, {60000000, "60,0 MB"},
               {500000000, "500,0 MB"}, {5000000000, "5.000 MB"}};
  // A KB is 1000 bytes. Up to 50000 bytes the text is in Byte, then KB with one decimal up to
  // 500000 bytes (50001 gives 50,0 KB) and whole KB up to 50000000. Beyond that it is MB with one
  // decimal up to 500000000, then whole MB (5000000000 gives 5.000 MB).
  for (const Case& c : cases)
    EXPECT_EQ(kesp::TTerminalServer_Extention::FormatTransferSize(c.size).toStdString(), c.text) << c.size;
}

TEST(TsTempFile, TermTempFileCarriesItsPrefixAndExtension) {
  QTemporaryDir d;
  const QByteArray old = qgetenv("TMPDIR");
  // TMPDIR is restored right after the call so later tests see the old value.
  qputenv("TMPDIR", d.path().toLocal8Bit());
  const std::string made = kesp::TTerminalServer_Extention::MakeTermTempFile(".JPGSET");
  qputenv("TMPDIR", old);
  const QFileInfo info(QString::fromStdString(made));
  EXPECT_TRUE(info.exists());
  EXPECT_EQ(info.absolutePath(), QDir(d.path()).absolutePath());
  EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("KESP_TERM$")));
  EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".JPGSET")));
  // The file is created, not just named: exactly one file is in the folder.
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files).size(), 1);
}

TEST(TsConfine, NamesStayInTheFolder) {
  QTemporaryDir d;
  // The canonical path is used for comparison, since d.path() may pass through a symbolic link.
  const std::string root = QDir(d.path()).canonicalPath().toStdString();
  QDir(d.path()).mkdir(QStringLiteral("unter"));
  QTemporaryDir outside;
  // raus links a folder outside and dateilink a file outside; both must be refused.
  QFile::link(outside.path(), d.path() + QStringLiteral("/raus"));
  QFile::link(outside.path() + QStringLiteral("/x"), d.path() + QStringLiteral("/dateilink"));
  struct Case {
    std::string name;
    std::string path;  // empty: refused
  } cases[] = {
      {"a.txt", root + "/a.txt"},
      {"unter\\b.txt", root + "/unter/b.txt"},
      {"./unter/./c.txt", root + "/unter/c.txt"},
      {std::string("Gr\xfc\xdf" "e.txt"), root + "/Grüße.txt"},
      {"../a.txt", ""},
      {"unter/../../a.txt", ""},
      {"/etc/passwd", ""},
      {"\\\\server\\share\\a", ""},
      {"C:\\temp\\a.txt", ""},
      {"raus/a.txt", ""},
      {"dateilink", ""},
      {"fehlt/a.txt", ""},
      {"", ""},
      {"a\nb", ""},
      {"*.b$x", ""},
      {"%TEMP%.", ""},
  };
  // Among accepted names, backslashes act as separators, . segments drop out, and Latin-1 bytes fc
  // df become UTF-8 ü and ß. Refused are parent steps out of the folder, absolute, UNC and drive
  // paths, links leading out, missing subfolders, empty names and control characters. So are the
  // two pattern names without a usable extension.
  for (const Case& c : cases) {
    const TConfinedName n = ConfineName(d.path().toStdString(), c.name);
    EXPECT_EQ(n.path, c.path) << c.name << ": " << n.error;
    // A refused name has an empty path and always a reason.
    if (c.path.empty()) {
      EXPECT_FALSE(n.error.empty()) << c.name;
    }
  }
  // %TEMP%.bwa and *.bwa each give a distinct path inside the folder. The * form creates its file
  // and keeps the extension.
  const TConfinedName t = ConfineName(d.path().toStdString(), "%TEMP%.bwa");
  const TConfinedName s = ConfineName(d.path().toStdString(), "*.bwa");
  ASSERT_FALSE(t.path.empty());
  ASSERT_FALSE(s.path.empty());
  EXPECT_NE(t.path, s.path);
  EXPECT_EQ(t.path.rfind(root + "/", 0), 0u);
  EXPECT_EQ(s.path.substr(s.path.size() - 4), ".bwa");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(s.path)));
}

TEST(TsScan, JpegOfTheScannedPixels) {
  // 20 by 10 grey pixels of one channel; a JPEG starts with the marker FF D8.
  std::vector<unsigned char> px(20 * 10, 128);
  const std::string jpg = EncodeJpeg(px.data(), 20, 10, 1);
  ASSERT_GT(jpg.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(jpg[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(jpg[1]), 0xD8);
}

// SANE's test backend stands in for a scanner: one grey page comes back as a
// JFIF picture. (SANE keeps its configuration folder for the process, so
// the case without scanner is left to the folder scanner below.)
TEST(TsScan, SaneScansWithTheFirstScanner) {
  auto scanner = MakeSaneScanSource();
  // Without SANE support there is no scanner source, and the test is skipped.
  if (!scanner) GTEST_SKIP() << "built without SANE";
  QTemporaryDir conf;
  // SANE reads its configuration from SANE_CONFIG_DIR, and this folder gets a configuration for
  // the test backend.
  ASSERT_TRUE(test::WriteSaneTestConfig(conf.path()));
  qputenv("SANE_CONFIG_DIR", conf.path().toLocal8Bit());
  std::string message;
  const std::vector<TScanImage> images = scanner->Scan(message);
  ASSERT_EQ(images.size(), 1u) << message;
  EXPECT_EQ(static_cast<unsigned char>(images[0].data[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(images[0].data[1]), 0xD8);
  EXPECT_GT(images[0].data.size(), 200u);

  // Cleared so later tests do not see the test configuration.
  qunsetenv("SANE_CONFIG_DIR");
}

TEST(TsScan, EmptyScanFolderScansNothing) {
  QTemporaryDir d;
  std::string message;
  // Finding no files is not an error: the result is empty and the message says so.
  EXPECT_TRUE(MakeFolderScanSource(d.path().toStdString())->Scan(message).empty());
  EXPECT_EQ(message, "Nichts gescannt");
}

}  // namespace
}  // namespace kesp::ts
