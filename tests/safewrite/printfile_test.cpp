// Print files: saving replaces the old file only when complete, appending
// cuts leftovers of a broken-off append (or refuses a damaged file), and a
// load that fails half-way leaves the job as it was.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "common/errors.h"
#include "common/userio.h"
#include "printjob/jobnotes.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "printjob/zstream.h"
#include "tests/safewrite/tmpfs_fixture.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// Documents of the given page counts; every page on a form of its own body.
void AddDocuments(TDruckJob& job, std::initializer_list<int> pages, const std::string& tag) {
  const int form = job.NewFormular(-1);
  job.Formular(form)->Add(std::make_unique<TTextOutComponent>(job.Formular(form), 100, 100, "Formular " + tag));
  int doc = job.AnzahlDokumente();
  for (int n : pages) {
    ++doc;
    for (int k = 1; k <= n; ++k) {
      TPage* p = job.NewPage(k, -1, k == 1 ? "Dokument " + std::to_string(doc) : std::string(), false);
      p->SetFormularNr(form);
      p->Add(std::make_unique<TTextOutComponent>(p, 300, 300, tag + std::to_string(doc) + "/" + std::to_string(k)));
    }
  }
}

std::string Saved(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

struct Shape {
  int pages, documents, forms;
  bool operator==(const Shape&) const = default;
};
Shape ShapeOf(TDruckJob& job) { return {job.Count(), job.AnzahlDokumente(), job.FormularCount()}; }
std::ostream& operator<<(std::ostream& o, const Shape& s) {
  return o << s.pages << " Seiten, " << s.documents << " Dokumente, " << s.forms << " Formulare";
}

class PrintFileTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  std::string dir = tmp.path().toStdString();
  CapturingUserIO io;
  ScopedUI ui{&io};
};

TEST_F(PrintFileTest, AppendCutsTheLeftoversOfABrokenOffAppend) {
  TDruckJob first, second;
  AddDocuments(first, {2}, "A");
  AddDocuments(second, {1, 1}, "B");
  const std::string file = dir + "/park.bwa";
  // a container of one body and the beginning of a second one the header never named
  std::string bytes = Saved(first);
  const std::string partial = Saved(second).substr(kContainerHeaderSize, 200);
  WriteAll(file, bytes + partial);

  second.AppendToFile(file);
  TDruckJob back;
  back.SetSilentMode(true);
  ASSERT_TRUE(back.LoadFromFile(file)) << (io.messages.empty() ? "" : io.messages.back().text);
  EXPECT_EQ(ShapeOf(back), (Shape{4, 3, 2}));
  TMemoryStream ms;
  ms.LoadFromFile(file);
  const TPrintFileInfo info = AnalyzePrintFile(ms);
  EXPECT_EQ(info.bodyCount, 2);
}

TEST_F(PrintFileTest, AppendRefusesAFileWhoseBodiesRunPastItsEnd) {
  TDruckJob first, second;
  AddDocuments(first, {2}, "A");
  AddDocuments(second, {1}, "B");
  const std::string file = dir + "/damaged.bwa";
  std::string bytes = Saved(first);
  bytes.resize(bytes.size() - 10);  // the last body is cut short
  WriteAll(file, bytes);
  try {
    second.AppendToFile(file);
    FAIL() << "appended to a damaged file";
  } catch (const EKespError& e) {
    EXPECT_NE(std::string(e.what()).find("beschädigt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadAll(file), bytes);
}

TEST_F(PrintFileTest, SavingToAFullDiskKeepsTheOldFile) {
  SmallDisk disk(128);
  KESP_NEED_SMALL_DISK(disk);
  TDruckJob small, large;
  AddDocuments(small, {1}, "A");
  // text that does not compress: far more than the disk holds
  TPage* p = large.NewPage(1, -1, "Dokument 1", false);
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 400000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>('!' + (x >> 16) % 90);
  }
  for (int i = 0; i < 400; ++i)
    p->Add(std::make_unique<TTextOutComponent>(p, 100, 100 + i, noise.substr(static_cast<size_t>(i) * 1000, 1000)));
  const std::string target = disk.Path() + "/auftrag.bwa";
  small.SaveToFile(target);
  const std::string old = ReadAll(target);
  ASSERT_FALSE(old.empty());
  TSaveChoice replace([](const std::string&) { return TExistingFile::Replace; });  // not appended: overwritten
  try {
    large.SaveToFile(target);
    FAIL() << "the job fitted on the small disk";
  } catch (const EWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("nicht genug Speicherplatz"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadAll(target), old);
}

// A container whose second body is damaged: the first body was read already.
TEST_F(PrintFileTest, AFailedLoadAppendOrPasteLeavesTheJobAsItWas) {
  TDruckJob job;
  AddDocuments(job, {2, 1}, "A");
  const Shape before = ShapeOf(job);

  TDruckJob other;
  AddDocuments(other, {1, 2}, "B");
  const std::string good = Saved(other);
  const std::string body = good.substr(kContainerHeaderSize);  // length + stored body
  std::string twoBodies = good + body.substr(0, 4) + std::string(body.size() - 4, '\x5A');
  twoBodies[10] = 2;  // the header names both bodies

  // a container whose second body is garbage: the first one was read already
  EXPECT_ANY_THROW(job.LoadFromStream(std::make_unique<TMemoryStream>(twoBodies), true));
  EXPECT_EQ(ShapeOf(job), before);

  // the plain body, cut off anywhere: what was read of it goes again
  TMemoryStream stored(body.substr(4));
  std::unique_ptr<TStream> inflated = DecompressStreamInPlace(stored);
  TStream& plain = inflated ? *inflated : stored;
  std::string bytes(static_cast<size_t>(plain.Size()), '\0');
  plain.SetPosition(0);
  plain.ReadBuffer(bytes.data(), plain.Size());
  int refused = 0;
  // (the records come first; the body's end is reserve and the trailer)
  for (size_t cut = 8; cut < std::min<size_t>(bytes.size(), 600); cut += 7) {
    TMemoryStream part(std::string_view(bytes).substr(0, cut));
    try {
      job.AddDocumentsFromStream(part);
      // read completely (only slack was cut): the documents are there
      EXPECT_EQ(job.AnzahlDokumente(), before.documents + 2) << cut;
      job.Clear();
      AddDocuments(job, {2, 1}, "A");
    } catch (const std::exception&) {
      ++refused;
      EXPECT_EQ(ShapeOf(job), before) << cut;
    }
    // what is left draws with its own forms: every page names a form of the job
    for (int i = 0; i < job.Count(); ++i) EXPECT_LT(job.Pages(i)->FormularNr(), job.FormularCount()) << cut;
  }
  EXPECT_GT(refused, 10);
  // the job is still whole: saved and read again it has the same shape
  TDruckJob again;
  again.LoadFromStream(std::make_unique<TMemoryStream>(Saved(job)), false);
  EXPECT_EQ(ShapeOf(again), before);
}

}  // namespace
