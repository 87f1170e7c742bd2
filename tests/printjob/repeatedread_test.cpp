// Documents read one after another into one job carry the same metafiles
// (signatures) and the same block of printer control sequences; what was
// read once is taken again without reading it anew. The job must come out
// as when every body is read on its own terms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "printjob/graphics.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// A metafile component record with the stored bytes as they stand.
void MetafileRecord(TStream& s, const std::string& stored, int left) {
  s.WriteU8(kTypMetafile);
  const int64_t at = s.Position();
  s.WriteI32(0);
  s.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
  const int64_t end = s.Position();
  s.SetPosition(at);
  s.WriteI32(static_cast<int32_t>(end));
  s.SetPosition(end);
  for (int v : {left, 100, 400, 200}) s.WriteI32(v);
}

TPrinterDeviceSequenzes Sequences(const std::string& tray2) {
  TPrinterDeviceSequenzes seq;
  seq.Add("HP LaserJet 4250 PCL6", "Fach 1", "\\027&l1H");
  seq.Add("HP LaserJet 4250 PCL6", "Fach 2", tray2);
  seq.Add("Kyocera FS-2100DN KX", "Fach 2", "\\027&l4H");
  return seq;
}

struct TDoc {
  std::vector<std::string> metafiles;  // stored bytes, one component each
  std::string tray2;                   // sequences block; empty: none
};

// A plain body of one document: two pages, the metafiles on the first.
std::string Body(const TDoc& d, int nr) {
  BodyWriter w(19);
  w.Forms({});
  if (!d.tray2.empty()) w.Sequences(Sequences(d.tray2));
  PageSpec first;
  first.components = [&](TStream& s) {
    int left = 10;
    for (const auto& m : d.metafiles) MetafileRecord(s, m, left += 10);
    TTextOutComponent t(nullptr, 250, 300, "Dokument " + std::to_string(nr));
    t.SaveToStream(s);
  };
  w.Page(1, 1, "Dokument " + std::to_string(nr), first);
  PageSpec second;
  second.components = [&](TStream& s) {
    for (const auto& m : d.metafiles) MetafileRecord(s, m, 500);
  };
  w.Page(2, 2, "", second);
  return w.Finish(false);
}

// Everything the job holds that reading sets, also what is not saved (the
// metafiles' dimensions).
std::string Whole(TDruckJob& job) {
  std::string r = SaveJob(job);
  for (const auto& p : job.PageItems())
    for (const auto& c : p->Components()) {
      r += "\n" + Describe(*c);
      if (c->Typ() == kTypMetafile)
        if (const TMetafile* m = static_cast<TDrawMetafile&>(*c).Metafile())
          r += "/" + std::to_string(m->Width()) + "x" + std::to_string(m->Height()) + "/" +
               std::to_string(m->MMWidth()) + "x" + std::to_string(m->MMHeight());
    }
  return r;
}

const std::string kSignatureA = ZCompress(MinimalEmf(4000, 2000));
const std::string kSignatureB = ZCompress(MinimalEmf(3000, 1500));
const std::string kPlainEmf = MinimalEmf(5000, 1000);

struct Case {
  const char* name;
  std::vector<TDoc> docs;
};

const Case kCases[] = {
    {"gleiche Unterschrift", {{{kSignatureA}, "\\027&l5H"}, {{kSignatureA}, "\\027&l5H"}, {{kSignatureA}, "\\027&l5H"}}},
    {"zwei Unterschriften wechselnd",
     {{{kSignatureA, kSignatureB}, "\\027&l5H"}, {{kSignatureB}, "\\027&l5H"}, {{kSignatureA, kSignatureA}, ""}}},
    {"ungepackte Metadatei", {{{kPlainEmf}, ""}, {{kPlainEmf, kSignatureA}, ""}, {{kPlainEmf}, ""}}},
    {"Steuersequenzen wechseln",
     {{{}, "\\027&l5H"}, {{}, "\\027&l6H"}, {{}, "\\027&l5H"}, {{}, ""}, {{}, "\\027&l5H"}}},
};

class RepeatedRead : public ::testing::TestWithParam<Case> {};

TEST_P(RepeatedRead, SameJobAsReadingEveryBodyAnew) {
  GlobalsGuard globals;
  const Case& c = GetParam();
  TDruckJob taken, anew;
  int nr = 0;
  for (const TDoc& d : c.docs) {
    const std::string body = Body(d, ++nr);
    taken.LoadInflatedBody(StreamOf(body), taken.Count() > 0);
    // nothing read before is known: every metafile is inflated, the
    // sequences table (changed; the block replaces it) is read again
    anew.MetafileIndex().Clear();
    if (TPrinterDeviceSequenzes* seq = anew.PrinterDeviceSequenzes(); seq && !d.tray2.empty())
      seq->Add("Anderer Treiber", "Fach 9", "x");
    anew.LoadInflatedBody(StreamOf(body), anew.Count() > 0);
    ASSERT_EQ(Whole(taken), Whole(anew)) << c.name << ", Dokument " << nr;
  }
  EXPECT_EQ(taken.Count(), 2 * static_cast<int>(c.docs.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Fall" + std::to_string(info.index); });

// A table changed after reading is read again from the same block.
TEST(RepeatedRead, ChangedSequencesTableIsReadAgain) {
  GlobalsGuard globals;
  const std::string body = Body({{}, "\\027&l5H"}, 1);
  TDruckJob job, alone;
  alone.LoadInflatedBody(StreamOf(body), false);
  job.LoadInflatedBody(StreamOf(body), false);
  job.PrinterDeviceSequenzes()->Add("HP LaserJet 4250 PCL6", "Fach 2", "geaendert");
  const uint64_t changed = job.PrinterDeviceSequenzes()->Revision();
  job.LoadInflatedBody(StreamOf(body), true);
  TMemoryStream a, b;
  job.PrinterDeviceSequenzes()->SaveToStream(a);
  alone.PrinterDeviceSequenzes()->SaveToStream(b);
  EXPECT_EQ(a.View(), b.View());
  EXPECT_NE(job.PrinterDeviceSequenzes()->Revision(), changed);
}

// The metafile record with one byte in its middle changed.
std::string Damaged(std::string record) {
  record[record.size() / 2] = static_cast<char>(record[record.size() / 2] ^ 0x5A);
  return record;
}

// A metafile that cannot be read fails every time it comes, also after a
// readable one of the same size.
TEST(RepeatedRead, UnreadableMetafileFailsEveryTime) {
  GlobalsGuard globals;
  const std::string broken = Damaged(kSignatureA);
  TDruckJob job;
  job.LoadInflatedBody(StreamOf(Body({{kSignatureA}, ""}, 1)), false);
  const std::string before = Whole(job);
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(job.LoadInflatedBody(StreamOf(Body({{broken}, ""}, 2)), true), EKespError) << i;
    EXPECT_EQ(Whole(job), before) << i;
  }
}

// The metafiles of a load that failed are not kept by the job.
TEST(RepeatedRead, MetafilesOfAFailedLoadAreNotKept) {
  GlobalsGuard globals;
  const std::string broken = Damaged(kSignatureA);
  TDruckJob job;
  job.LoadInflatedBody(StreamOf(Body({{kSignatureA}, ""}, 1)), false);
  int64_t counted = 0;
  EXPECT_NE(job.MetafileIndex().Find(kSignatureA, counted), nullptr);
  EXPECT_THROW(job.LoadInflatedBody(StreamOf(Body({{kSignatureB, broken}, ""}, 2)), true), EKespError);
  EXPECT_EQ(job.MetafileIndex().Find(kSignatureB, counted), nullptr);
  EXPECT_EQ(job.Count(), 2);
}

}  // namespace
