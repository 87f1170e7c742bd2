// The table style record: layout byte for byte, older versions, damaged records.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "printjob/streams.h"
#include "tables/druckdataset.h"
#include "tables/tablestyle.h"

namespace kesp {
namespace {

// The record written by hand from its layout.
struct Bytes {
  std::string b;
  // Appends v low byte first: 0x123456 becomes 56 34 12 00. The cast to uint32_t keeps the shift
  // well defined for negative values.
  void I32(int32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF); }
  void U8(uint8_t v) { b += static_cast<char>(v); }
};

// Every colour and width gets its own value and the flags are set in a mixed pattern. A field
// written at a wrong offset or in a wrong order then changes the bytes compared below.
TTableStyle Unusual() {
  TTableStyle s;
  s.ColLines = false;
  s.ColColorLines = 0x123456;
  s.ColLinesWidth = 7;
  s.RowLines = true;
  s.RowColorLines = 0x654321;
  s.RowLinesWidth = 3;
  s.UseBackgroundcolor = false;
  s.Color1 = 0x0A0B0C;
  s.Color2 = 0x0D0E0F;
  s.UseAlternateColor = false;
  s.FrameColor = 0x102030;
  s.FrameWidth = 9;
  s.UseTitleColor = false;
  s.TitleColor = 0x405060;
  s.TitleFontInverse = true;
  s.OffsetLines = 11;
  s.OffsetColumns = 12;
  s.OffsetTitle = 13;
  s.FrameDoubleLineAtEnd = false;
  s.FrameTop = false;
  s.FrameMiddle = true;
  s.FrameBottom = false;
  s.FrameLeftRight = true;
  return s;
}

// A 12-byte header (magic 4097, end position, version 4) plus 59 bytes of fields makes 71. The
// version 1 fields end after TitleFontInverse, 42 bytes into the fields.
std::string Expected(int32_t startOffset) {
  Bytes e;
  e.I32(4097);
  // The end position is absolute in the stream. Written after a 6-byte prefix it reads 77, not 71.
  e.I32(startOffset + 71);
  e.I32(4);
  e.U8(0); e.I32(0x123456); e.I32(7);
  e.U8(1); e.I32(0x654321); e.I32(3);
  e.U8(0); e.I32(0x0A0B0C); e.I32(0x0D0E0F); e.U8(0);
  e.I32(0x102030); e.I32(9);
  e.U8(0); e.I32(0x405060); e.U8(1);
  e.I32(11); e.I32(12); e.I32(13);
  e.U8(0);
  e.U8(0); e.U8(1); e.U8(0); e.U8(1);
  return e.b;
}

TEST(TableStyle, RecordLayoutByteForByte) {
  const std::string bytes = StyleRecordBytes(Unusual());
  // Together with the comparison against Expected(0), this pins kTableStyleRecordSize at 71.
  EXPECT_EQ(bytes.size(), static_cast<size_t>(kTableStyleRecordSize));
  EXPECT_EQ(bytes, Expected(0));
}

TEST(TableStyle, EndPositionIsAbsoluteInsideALargerStream) {
  TMemoryStream ms;
  ms.WriteBuffer("PREFIX", 6);
  SaveStyleToStream(Unusual(), ms);
  ms.WriteBuffer("TAIL", 4);
  const std::string all(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
  EXPECT_EQ(all.substr(6, 71), Expected(6));
  // Loading starts at the record, not at 0. Afterwards the stream must stand at the end position,
  // in front of TAIL.
  ms.SetPosition(6);
  TTableStyle back;
  LoadStyleFromStream(back, ms);
  EXPECT_EQ(ms.Position(), 77);
  EXPECT_EQ(back, Unusual() );
}

TEST(TableStyle, RoundTripsByteForByteThroughFileAndVariant) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("stil.tst").toStdString();
  TDruckDataset a;
  a.Style = Unusual();
  a.SaveStyleToFile(file);
  TDruckDataset b;
  b.LoadStyleFromFile(file);
  // TitleVisible, PrintLfd and OffsetLinesMinimum are not part of the record.
  EXPECT_EQ(b.SaveToVariant(), a.SaveToVariant());
  TDruckDataset c;
  c.LoadFromVariant(b.SaveToVariant());
  // The variant holds the bare record written from offset 0, so it equals Expected(0).
  EXPECT_EQ(c.SaveToVariant(), Expected(0));
}

TEST(TableStyle, OlderVersionsKeepTheFieldsTheyLack) {
  // A version 1 record: only the fields up to TitleFontInverse; its end position skips a spare byte.
  std::string v4 = Expected(0);
  Bytes v1;
  v1.I32(4097);
  v1.I32(12 + 42 + 1);
  v1.I32(1);
  v1.b += v4.substr(12, 42);
  v1.U8(0xEE);  // unknown to us: skipped through the end position
  TTableStyle s;
  // These are values for fields that version 1 lacks. Loading must leave them as they are.
  s.OffsetLines = 5;
  s.OffsetColumns = 6;
  s.OffsetTitle = 7;
  s.FrameDoubleLineAtEnd = true;
  s.FrameTop = true;
  s.FrameBottom = true;
  s.FrameLeftRight = false;
  TMemoryStream ms(v1.b);
  LoadStyleFromStream(s, ms);
  // The loader seeks to the end position, past the spare byte, instead of stopping after the last
  // field it knows.
  EXPECT_EQ(ms.Position(), 55);
  EXPECT_EQ(s.ColLinesWidth, 7);
  EXPECT_TRUE(s.TitleFontInverse);
  EXPECT_EQ(s.OffsetLines, 5);
  EXPECT_EQ(s.OffsetColumns, 6);
  EXPECT_EQ(s.OffsetTitle, 7);
  EXPECT_TRUE(s.FrameDoubleLineAtEnd);
  EXPECT_TRUE(s.FrameTop);
  EXPECT_TRUE(s.FrameBottom);
  EXPECT_FALSE(s.FrameLeftRight);
}

TEST(TableStyle, WithoutMagicTheStreamGoesBackAndNothingChanges) {
  std::string bytes = Expected(0);
  // 4097 is stored as 01 10 00 00. Writing 0x02 into the first byte turns it into 4098, which is
  // not the magic.
  bytes[0] = 0x02;
  TMemoryStream ms(bytes);
  TTableStyle s;
  const TTableStyle before = s;
  try {
    LoadStyleFromStream(s, ms);
    FAIL();
  } catch (const ETableStyleError& e) {
    EXPECT_STREQ(e.what(), "Kein TabellenStyle im Stream");
  }
  // On a wrong magic the stream is rewound to where reading began and no field is assigned.
  EXPECT_EQ(ms.Position(), 0);
  EXPECT_EQ(s, before);
}

TEST(TableStyle, DamagedRecordsAreRefusedWithoutReadingPastTheEnd) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badEnd = Expected(0);
  // Lowers the end position from 71 to 5, which lies before the fields that start at 12.
  badEnd[4] = 5;  // end before the fields
  std::string beyond = Expected(0);
  // Puts 0x10 into the second byte: 71 + 4096 = 4167, far past the 71 bytes present.
  beyond[5] = 0x10;  // end far behind the stream's end
  std::string version0 = Expected(0);
  version0[8] = 0;
  const std::vector<Case> cases = {
      {"cut", Expected(0).substr(0, 40)}, {"end inside", badEnd}, {"end beyond", beyond}, {"version 0", version0},
      {"only magic", Expected(0).substr(0, 4)}};
  for (const Case& c : cases) {
    TMemoryStream ms(c.bytes);
    TTableStyle s;
    const TTableStyle before = s;
    // Each case is caught as EKespError and must leave the style exactly as it was.
    EXPECT_THROW(LoadStyleFromStream(s, ms), EKespError) << c.name;
    EXPECT_EQ(s, before) << c.name;
  }
}

TEST(TableStyle, DefaultSetsAndTheDefaultStream) {
  TDruckDataset t;
  EXPECT_EQ(t.Style.Color1, 0xFFFFFFu);
  EXPECT_EQ(t.Style.Color2, 0xF0F0F0u);
  EXPECT_TRUE(t.Style.ColLines);
  EXPECT_EQ(t.Style.ColLinesWidth, 2);
  t.Style.UseTitleColor = false;
  // SetManualStyle(true) replaces the colours and line settings with a second set but keeps the
  // title colour choice.
  t.SetManualStyle(true);
  EXPECT_EQ(t.Style.Color1, 0xF0F0F0u);
  EXPECT_EQ(t.Style.Color2, 0xDEDEDEu);
  EXPECT_FALSE(t.Style.UseBackgroundcolor);
  EXPECT_FALSE(t.Style.ColLines);
  EXPECT_EQ(t.Style.ColLinesWidth, 1);
  EXPECT_EQ(t.Style.RowLinesWidth, 1);
  EXPECT_FALSE(t.Style.UseTitleColor);  // unchanged by the defaults

  // The stored default stream is shared by all datasets through static state. It is cleared here
  // and again at the end so other tests see the built-in values.
  TDruckDataset::DefaultReset();
  t.Style.FrameWidth = 17;
  t.CurrentAsDefaultStream();
  TDruckDataset u;
  // InitDefaults(true) takes the stored stream (FrameWidth 17). InitDefaults(false), or true with
  // nothing stored, gives the built-in 4.
  u.InitDefaults(true);
  EXPECT_EQ(u.Style.FrameWidth, 17);
  u.InitDefaults(false);
  EXPECT_EQ(u.Style.FrameWidth, 4);
  TDruckDataset::DefaultReset();
  u.InitDefaults(true);
  EXPECT_EQ(u.Style.FrameWidth, 4);
}

}  // namespace
}  // namespace kesp
