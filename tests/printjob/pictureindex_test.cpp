// Shared pictures read again share the bytes of the first reading; the job
// holds and saves the same pictures as if each had been copied.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// A document with four shared pictures: the first and the third alike, the
// fourth as large as them with one pixel changed.
std::string Document() {
  TDruckJob job;
  job.AddConstGraphic(*TBitmap::CreateBlank(300, 100));
  job.AddConstGraphic(*TBitmap::CreateBlank(200, 90));
  job.AddConstGraphic(*TBitmap::CreateBlank(300, 100));
  std::string bytes = TBitmap::CreateBlank(300, 100)->Data();
  bytes[bytes.size() - 7] ^= 0x3C;
  TBitmap changed;
  changed.LoadFromBytes(bytes);
  job.AddConstGraphic(changed);
  TPage* p = job.NewPage(1, -1, "Rechnung 1", false);
  for (int ptr : {0, 1, 2, 3}) {
    auto* l = p->Add(std::make_unique<TLinkDrawBitmap>(&job));
    l->SetDim(100 * ptr, 10, 50, 20);
    l->SetBitmapPtr(ptr);
  }
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

std::string Saved(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

}  // namespace

TEST(PictureIndex, PicturesReadAgainShareTheirBytesAndSaveAsBefore) {
  const std::string file = Document();
  TDruckJob job;
  job.LoadFromStream(std::make_unique<TMemoryStream>(file), false);
  EXPECT_EQ(Saved(job), file);  // one document: saved as read
  job.LoadFromStream(std::make_unique<TMemoryStream>(file), true);
  job.LoadFromStream(std::make_unique<TMemoryStream>(file), true);

  const auto& list = job.ConstGraphicList();
  ASSERT_EQ(list.size(), 12u);  // every record still has its entry ...
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t first = i % 4 == 2 ? 0 : i % 4;
    EXPECT_EQ(list[i]->Data().data(), list[first]->Data().data());  // ... holding the first one's bytes
    EXPECT_EQ(list[i]->Width(), list[first]->Width());
    EXPECT_STREQ(list[i]->ClassName(), "TBitmap");
  }
  EXPECT_NE(list[0]->Data(), list[1]->Data());
  EXPECT_EQ(list[0]->Data().size(), list[3]->Data().size());
  EXPECT_NE(list[0]->Data(), list[3]->Data());

  // Loaded from a copy of the job's own file: the same bytes.
  const std::string three = Saved(job);
  TDruckJob again;
  again.LoadFromStream(std::make_unique<TMemoryStream>(three), false);
  EXPECT_TRUE(Saved(again) == three);

  // The reorganising keeps one of each.
  EXPECT_TRUE(job.ReorgConstBitmaps());
  EXPECT_EQ(job.ConstGraphicList().size(), 3u);
  job.Clear();
  job.LoadFromStream(std::make_unique<TMemoryStream>(file), false);
  EXPECT_EQ(Saved(job), file);
}
