#pragma once
// The look of a printed table and its stored form, the table style record:
//
//   i32 magic 4097, i32 absolute stream position just after the record,
//   i32 version (4), then ColLines u8, ColColorLines i32, ColLinesWidth i32,
//   RowLines u8, RowColorLines i32, RowLinesWidth i32, UseBackgroundcolor u8,
//   Color1 i32, Color2 i32, UseAlternateColor u8, FrameColor i32,
//   FrameWidth i32, UseTitleColor u8, TitleColor i32, TitleFontInverse u8;
//   version 2: OffsetLines, OffsetColumns, OffsetTitle (i32 each);
//   version 3: FrameDoubleLineAtEnd u8; version 4: FrameTop, FrameMiddle,
//   FrameBottom, FrameLeftRight (u8 each). Little-endian, booleans 0 or 1.
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "printjob/colors.h"

namespace kesp {

class TStream;

inline constexpr int32_t kTableStyleMagic = 4097;
inline constexpr int32_t kTableStyleVersion = 4;
// Size of a version 4 record.
inline constexpr int kTableStyleRecordSize = 71;

// "Kein TabellenStyle im Stream" and damaged records.
class ETableStyleError : public EKespError {
 public:
  using EKespError::EKespError;
};

struct TTableStyle {
  int32_t FrameWidth = 4;
  TColor FrameColor = 0x000000;
  bool FrameTop = true, FrameMiddle = true, FrameBottom = true;
  bool FrameLeftRight = false;
  bool FrameDoubleLineAtEnd = true;
  TColor Color1 = 0xFFFFFF, Color2 = 0xF0F0F0;
  bool UseBackgroundcolor = true;
  bool UseAlternateColor = true;
  TColor TitleColor = 0xC0C0C0;
  bool UseTitleColor = true;
  bool TitleVisible = true;
  bool TitleFontInverse = false;
  bool ColLines = true;
  int32_t ColLinesWidth = 2;
  TColor ColColorLines = 0xFFFFFF;
  bool RowLines = false;
  int32_t RowLinesWidth = 0;
  TColor RowColorLines = 0x000000;
  bool PrintLfd = false;
  int32_t OffsetTitle = 0, OffsetLines = 0, OffsetColumns = 0;
  int32_t OffsetLinesMinimum = 0;

  int OffsetLinesUse() const { return OffsetLines > OffsetLinesMinimum ? OffsetLines : OffsetLinesMinimum; }

  // The defaults of either set; UseTitleColor and TitleFontInverse keep
  // their values.
  void ApplyDefaults(bool manualStyle);

  bool operator==(const TTableStyle&) const = default;
};

// Writes the record (version 4) at the stream's position.
void SaveStyleToStream(const TTableStyle& style, TStream& s);
// Reads a record of any version at the stream's position into style; fields
// the record does not hold keep their values. Afterwards the stream stands
// just after the record. Without the magic: ETableStyleError "Kein
// TabellenStyle im Stream" and the position goes back by the 4 bytes read.
void LoadStyleFromStream(TTableStyle& style, TStream& s);

// The record as bytes, and back.
std::string StyleRecordBytes(const TTableStyle& style);
void StyleFromRecordBytes(TTableStyle& style, const std::string& bytes);

// Files holding one record; the file is replaced as a whole.
void SaveStyleToFile(const TTableStyle& style, const std::string& fileName);
void LoadStyleFromFile(TTableStyle& style, const std::string& fileName);

}  // namespace kesp
