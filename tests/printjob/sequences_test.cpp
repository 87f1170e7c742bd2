/*
 * Tests for TPrinterDeviceSequenzes, a table of escape sequences keyed by driver name and paper
 * source name. They cover adding and exact lookup, the "$DSS" block the table writes to and reads
 * from a stream, the CR LF helpers SplitLines and JoinLines, and read errors on cut blocks.
 */
#include <gtest/gtest.h>

#include "printjob/sequences.h"

using namespace kesp;

TEST(Sequences, AddLooksNamesUpExactlyAndReplacesValues) {
  TPrinterDeviceSequenzes seq;
  seq.Add("HP LaserJet", "Schacht 1", "#027&l1H");
  seq.Add("HP LaserJet", "Schacht 2", "#027&l4H");
  seq.Add("Kyocera FS", "Schacht 1", "#027&l5H");
  // Adding an existing pair replaces its value, so four adds leave three entries.
  seq.Add("HP LaserJet", "Schacht 1", "#027&l8H");
  EXPECT_EQ(seq.PrintDriverList(), (std::vector<std::string>{"HP LaserJet", "Kyocera FS"}));
  EXPECT_EQ(seq.PaperSourceList(), (std::vector<std::string>{"Schacht 1", "Schacht 2"}));
  EXPECT_EQ(seq.Count(), 4);
  EXPECT_EQ(seq.EscObjects().size(), 3u);
  EXPECT_EQ(seq.GetSequenz("HP LaserJet", "Schacht 1"), "#027&l8H");
  EXPECT_EQ(seq.GetSequenz("hp laserjet", "Schacht 1"), "");  // letter case counts
  EXPECT_EQ(seq.GetSequenz("Kyocera FS", "Schacht 2"), "");
  EXPECT_EQ(seq.GetSequenzID(1, 0), "#027&l5H");
  // The key is the source index plus the driver index times 65536. For the third entry (driver 1,
  // source 0) that is 0 + 65536.
  EXPECT_EQ(seq.EscObjects()[2].Key(), 0 + 1 * 65536);
  seq.Clear();
  EXPECT_EQ(seq.Count(), 0);
  EXPECT_EQ(seq.GetSequenzID(0, 0), "");
}

TEST(Sequences, BlockRoundTripDropsBlankValues) {
  TPrinterDeviceSequenzes seq;
  seq.Add("Treiber A", "Fach 1", "#027E");
  // A value of only spaces is not written, though its driver and source names still are.
  seq.Add("Treiber B", "Fach 2", "  ");
  TMemoryStream s;
  s.WriteBuffer("vorher", 6);
  seq.SaveToStream(s);
  s.WriteBuffer("danach", 6);
  std::string bytes(s.View());
  EXPECT_EQ(bytes.substr(6, 4), "$DSS");
  int32_t end;
  // The int32 after the tag is the stream position where the block ends. The block starts at
  // offset 6, so it equals the size less the 6 trailing bytes.
  std::memcpy(&end, bytes.data() + 10, 4);
  EXPECT_EQ(end, static_cast<int32_t>(bytes.size() - 6));
  // Lists are CR LF separated without a break after the last line.
  EXPECT_NE(bytes.find("Treiber A\r\nTreiber B"), std::string::npos);

  TPrinterDeviceSequenzes back;
  // Loading replaces this entry completely and stops exactly at the stored end.
  back.Add("alt", "alt", "alt");
  s.SetPosition(6);
  back.LoadFromStream(s);
  EXPECT_EQ(s.Position(), end);
  EXPECT_EQ(back.PrintDriverList(), (std::vector<std::string>{"Treiber A", "Treiber B"}));
  ASSERT_EQ(back.EscObjects().size(), 1u);
  EXPECT_EQ(back.GetSequenz("Treiber A", "Fach 1"), "#027E");
  EXPECT_EQ(back.GetSequenz("alt", "alt"), "");
}

TEST(Sequences, LinesSplitAsAStringListDoes) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitLines("\r\n"), std::vector<std::string>{""});
  EXPECT_EQ(JoinLines({"x", "y"}), "x\r\ny");
}

TEST(Sequences, DamagedBlocksFailWithAReadError) {
  TPrinterDeviceSequenzes seq;
  seq.Add("A", "B", "C");
  TMemoryStream s;
  seq.SaveToStream(s);
  std::string good(s.View());
  // Cuts inside the tag, the end offset, the lists and the last bytes must each raise EReadError.
  for (size_t cut : {3u, 9u, 20u, static_cast<unsigned>(good.size() - 2)}) {
    TMemoryStream d(good.substr(0, cut));
    TPrinterDeviceSequenzes back;
    EXPECT_THROW(back.LoadFromStream(d), EReadError) << cut;
  }
}
