// Reorganising the shared pictures round by round gives the same job as
// walking the whole job every time, also after changes that force a full walk.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// A picture whose bytes depend only on v (equal v: equal bytes).
std::unique_ptr<TBitmap> Picture(int v) { return TBitmap::CreateBlank(1 + v % 7, 1 + v / 7); }

TLinkDrawBitmap* AddLink(TDruckJob& job, TPage& p, int ptr) {
  auto* l = p.Add(std::make_unique<TLinkDrawBitmap>(&job));
  l->SetDim(ptr, 1, 2, 3);
  l->SetBitmapPtr(ptr);
  return l;
}

// Round r appends pictures (duplicates of earlier ones among them), a form
// page and a document whose links point at new, old, not yet existing and
// no pictures.
void Round(TDruckJob& job, int r) {
  int base = static_cast<int>(job.ConstGraphicList().size());
  for (int v : {r, r + 1, 0, r, 3})
    job.AddConstGraphic(*Picture(v));
  int f = job.NewFormular(-1);
  AddLink(job, *job.Formular(f), base + 1);
  for (int k = 1; k <= 2; ++k) {
    TPage* p = job.NewPage(k, f, k == 1 ? "Dok " + std::to_string(r) : "", false);
    AddLink(job, *p, base + k + 1);  // a later duplicate
    AddLink(job, *p, base);
    AddLink(job, *p, 0);
    AddLink(job, *p, -1);
    AddLink(job, *p, base + 7);  // exists only after the next round
  }
}

using Change = std::function<void(TDruckJob&)>;

struct Case {
  const char* name;
  int round;      // the change is made before reorganising after this round
  Change change;
};

const Case kCases[] = {
    {"nur angehaengt", -1, [](TDruckJob&) {}},
    {"Verweis auf alter Seite neu", 2,
     [](TDruckJob& j) { static_cast<TLinkDrawBitmap*>(j.Pages(0)->Items(0))->SetBitmapPtr(static_cast<int>(j.ConstGraphicList().size()) - 1); }},
    {"Verweis auf alter Seite hinzu", 2,
     [](TDruckJob& j) { AddLink(j, *j.Pages(1), static_cast<int>(j.ConstGraphicList().size()) - 2); }},
    {"Verweis auf altem Formular hinzu", 3,
     [](TDruckJob& j) { AddLink(j, *j.Formular(0), static_cast<int>(j.ConstGraphicList().size()) - 1); }},
    {"Seite entfernt", 2, [](TDruckJob& j) { j.DeletePage(1); }},
    {"letzte alte Seite entfernt", 1, [](TDruckJob& j) { j.DeletePage(1); }},
    // Pages 2 and 3 link to a picture that only comes with round 2: they are looked at again.
    {"wieder anzusehende Seite entfernt", 2, [](TDruckJob& j) { j.DeletePage(2); }},
    {"neue Seite entfernt", 1, [](TDruckJob& j) { j.DeletePage(3); }},
    {"Bauteil entfernt", 2, [](TDruckJob& j) { j.Pages(2)->Delete(0); }},
    {"Bild ersetzt", 2,
     [](TDruckJob& j) { j.ConstGraphicList()[1] = Picture(0); }},
    {"Bild neu geladen", 2,
     [](TDruckJob& j) { j.ConstGraphicList()[0]->LoadFromBytes(Picture(1)->Data()); }},
    {"Bild entfernt", 3,
     [](TDruckJob& j) { j.ConstGraphicList().erase(j.ConstGraphicList().begin()); }},
    {"Seiten vertauscht", 2,
     [](TDruckJob& j) {
       // MergeDebitors moves the second document of the same debitor behind the first.
       j.Pages(0)->SetOwnDebitor(5);
       j.Pages(4)->SetOwnDebitor(5);
       EXPECT_GE(j.MergeDebitors("D:"), 1);
     }},
    {"Auftrag geleert", 2, [](TDruckJob& j) { j.Clear(); }},
    // Copies share the bytes of their picture (as pictures read again from
    // a file do): of kept pictures and of pictures of this round.
    {"Kopien von Bildern", 2,
     [](TDruckJob& j) {
       const int n = static_cast<int>(j.ConstGraphicList().size());
       for (int i : {0, 1, n - 1, n - 2, 0}) j.AddConstGraphic(*j.ConstGraphicList()[static_cast<size_t>(i)]);
       TPage& last = *j.Pages(j.Count() - 1);
       for (int k = 0; k < 5; ++k) AddLink(j, last, n + k);
     }},
};

class ReorgRounds : public ::testing::TestWithParam<Case> {};

TEST_P(ReorgRounds, IncrementalEqualsFullWalk) {
  GlobalsGuard globals;
  const Case& c = GetParam();
  TDruckJob incremental, full;
  for (int r = 0; r < 6; ++r) {
    for (TDruckJob* j : {&incremental, &full}) {
      Round(*j, r);
      if (r == c.round) c.change(*j);
    }
    full.ForgetConstBitmapReorg();
    ASSERT_TRUE(incremental.ReorgConstBitmaps());
    ASSERT_TRUE(full.ReorgConstBitmaps());
    ASSERT_EQ(SaveJob(incremental), SaveJob(full)) << c.name << ", Runde " << r;
  }
  // Nothing added: a further call changes nothing.
  std::string before = SaveJob(incremental);
  ASSERT_TRUE(incremental.ReorgConstBitmaps());
  EXPECT_EQ(SaveJob(incremental), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReorgRounds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Fall" + std::to_string(info.index); });

// The reorganised job holds each picture once and the links show the same pictures.
TEST(ReorgRoundsResult, PicturesOnceAndLinksKeepTheirPicture) {
  GlobalsGuard globals;
  TDruckJob job;
  std::vector<std::pair<TLinkDrawBitmap*, std::string>> seen;
  for (int r = 0; r < 5; ++r) {
    Round(job, r);
    for (int i = 0; i < job.Count(); ++i)
      for (const auto& comp : job.Pages(i)->Components()) {
        auto* l = static_cast<TLinkDrawBitmap*>(comp.get());
        if (l->Graphic() && l->BitmapPtr() >= 0) seen.emplace_back(l, l->Graphic()->Data());
      }
    ASSERT_TRUE(job.ReorgConstBitmaps());
    for (auto& [l, bytes] : seen) {
      ASSERT_NE(l->Graphic(), nullptr);
      EXPECT_EQ(l->Graphic()->Data(), bytes);
    }
    seen.clear();
    std::set<std::string> distinct;
    for (const auto& g : job.ConstGraphicList()) EXPECT_TRUE(distinct.insert(g->Data()).second);
  }
}

}  // namespace

namespace {

// Large pictures that differ in one byte only are told apart; equal ones are joined.
TEST(ReorgRoundsResult, LargePicturesDifferingInOneByte) {
  GlobalsGuard globals;
  std::string a = TBitmap::CreateBlank(100, 100)->Data();
  std::string b = a;
  b[100] = static_cast<char>(b[100] ^ 0x5a);
  TDruckJob incremental, full;
  for (TDruckJob* j : {&incremental, &full}) {
    j->AddConstGraphic(*TBitmap::FromFileBytes(a));
    AddLink(*j, *j->NewPage(1, -1, "A", false), 0);
  }
  full.ForgetConstBitmapReorg();
  ASSERT_TRUE(incremental.ReorgConstBitmaps());
  ASSERT_TRUE(full.ReorgConstBitmaps());
  for (TDruckJob* j : {&incremental, &full}) {
    j->AddConstGraphic(*TBitmap::FromFileBytes(b));
    j->AddConstGraphic(*TBitmap::FromFileBytes(a));
    j->AddConstGraphic(*TBitmap::FromFileBytes(b));
    TPage* p = j->NewPage(1, -1, "B", false);
    for (int ptr : {1, 2, 3}) AddLink(*j, *p, ptr);
  }
  full.ForgetConstBitmapReorg();
  ASSERT_TRUE(incremental.ReorgConstBitmaps());
  ASSERT_TRUE(full.ReorgConstBitmaps());
  ASSERT_EQ(incremental.ConstGraphicList().size(), 2u);
  EXPECT_EQ(incremental.ConstGraphicList()[1]->Data(), b);
  std::vector<int> ptrs;
  for (const auto& c : incremental.Pages(1)->Components())
    ptrs.push_back(static_cast<TLinkDrawBitmap*>(c.get())->BitmapPtr());
  EXPECT_EQ(ptrs, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(SaveJob(incremental), SaveJob(full));
}

}  // namespace
