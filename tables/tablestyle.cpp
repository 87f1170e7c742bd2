/*
 * Sets the default looks of a TTableStyle and converts a style to and from the binary table style
 * record. SaveStyleToStream writes version 4 and afterwards patches in the end position.
 * LoadStyleFromStream checks the magic, version and end against the stream, reads the fields of
 * the stored version into a copy, then applies the copy and jumps to the end. The byte and file
 * helpers wrap these two functions around TMemoryStream, SafeWriteFile and TFileStream.
 */
#include "tables/tablestyle.h"

#include "printjob/streams.h"
#include "common/safefile.h"

namespace kesp {

// With manualStyle false, every field set here gets the value of the struct's initialiser.
void TTableStyle::ApplyDefaults(bool manualStyle) {
  FrameWidth = 4;
  FrameColor = 0x000000;
  FrameTop = FrameMiddle = FrameBottom = true;
  FrameLeftRight = false;
  FrameDoubleLineAtEnd = true;
  TitleColor = 0xC0C0C0;
  TitleVisible = true;
  PrintLfd = false;
  OffsetTitle = OffsetLines = OffsetColumns = OffsetLinesMinimum = 0;
  if (!manualStyle) {
    Color1 = 0xFFFFFF;
    Color2 = 0xF0F0F0;
    UseBackgroundcolor = true;
    UseAlternateColor = true;
    ColLines = true;
    ColLinesWidth = 2;
    ColColorLines = 0xFFFFFF;
    RowLines = false;
    RowLinesWidth = 0;
    RowColorLines = 0x000000;
  } else {
    Color1 = 0xF0F0F0;
    Color2 = 0xDEDEDE;
    UseBackgroundcolor = false;
    UseAlternateColor = false;
    ColLines = false;
    ColLinesWidth = 1;
    ColColorLines = 0x000000;
    RowLines = false;
    RowLinesWidth = 1;
    RowColorLines = 0x000000;
  }
}

namespace {

// WriteBool stores only 0 or 1, while ReadBool takes any nonzero byte as true.
void WriteBool(TStream& s, bool v) { s.WriteU8(v ? 1 : 0); }
bool ReadBool(TStream& s) { return s.ReadU8() != 0; }
void WriteColor(TStream& s, TColor c) { s.WriteI32(static_cast<int32_t>(c)); }
TColor ReadColor(TStream& s) { return ColorToRGB(static_cast<TColor>(s.ReadI32())); }

}  // namespace

void SaveStyleToStream(const TTableStyle& st, TStream& s) {
  // The end field is an absolute position, not a length. A record written at position 100 ends at
  // 171.
  const int64_t start = s.Position();
  s.WriteI32(kTableStyleMagic);
  s.WriteI32(0);  // end position, filled in below
  s.WriteI32(kTableStyleVersion);
  WriteBool(s, st.ColLines);
  WriteColor(s, st.ColColorLines);
  s.WriteI32(st.ColLinesWidth);
  WriteBool(s, st.RowLines);
  WriteColor(s, st.RowColorLines);
  s.WriteI32(st.RowLinesWidth);
  WriteBool(s, st.UseBackgroundcolor);
  WriteColor(s, st.Color1);
  WriteColor(s, st.Color2);
  WriteBool(s, st.UseAlternateColor);
  WriteColor(s, st.FrameColor);
  s.WriteI32(st.FrameWidth);
  WriteBool(s, st.UseTitleColor);
  WriteColor(s, st.TitleColor);
  WriteBool(s, st.TitleFontInverse);
  s.WriteI32(st.OffsetLines);
  s.WriteI32(st.OffsetColumns);
  s.WriteI32(st.OffsetTitle);
  WriteBool(s, st.FrameDoubleLineAtEnd);
  WriteBool(s, st.FrameTop);
  WriteBool(s, st.FrameMiddle);
  WriteBool(s, st.FrameBottom);
  WriteBool(s, st.FrameLeftRight);
  const int64_t end = s.Position();
  // The end must fit the i32 field. The placeholder at start + 4 is overwritten, then the stream
  // returns to end so later writes follow the record.
  if (end > INT32_MAX) throw EWriteError("Der TabellenStyle liegt hinter 2 GB im Stream.");
  s.SetPosition(start + 4);
  s.WriteI32(static_cast<int32_t>(end));
  s.SetPosition(end);
}

void LoadStyleFromStream(TTableStyle& style, TStream& s) {
  const int64_t start = s.Position();
  // The position is reset only for a short stream or a wrong magic. Later errors leave style
  // untouched and the stream where reading stopped.
  if (s.Remaining() < 4 || s.ReadI32() != kTableStyleMagic) {
    s.SetPosition(start);  // (the 4 bytes read, or none)
    throw ETableStyleError("Kein TabellenStyle im Stream");
  }
  if (s.Remaining() < 8) throw ETableStyleError("Der TabellenStyle im Stream ist unvollständig.");
  const int64_t end = s.ReadI32();
  const int32_t version = s.ReadI32();
  // The record must at least hold the fields of its version and end inside the stream.
  const int64_t need = version >= 4 ? 59 : version == 3 ? 55 : version == 2 ? 54 : 42;
  if (version < 1 || end < start + 12 + need || end > s.Size())
    throw ETableStyleError("Der TabellenStyle im Stream ist beschädigt.");
  TTableStyle t = style;  // taken over only when the record was read completely
  t.ColLines = ReadBool(s);
  t.ColColorLines = ReadColor(s);
  t.ColLinesWidth = s.ReadI32();
  t.RowLines = ReadBool(s);
  t.RowColorLines = ReadColor(s);
  t.RowLinesWidth = s.ReadI32();
  t.UseBackgroundcolor = ReadBool(s);
  t.Color1 = ReadColor(s);
  t.Color2 = ReadColor(s);
  t.UseAlternateColor = ReadBool(s);
  t.FrameColor = ReadColor(s);
  t.FrameWidth = s.ReadI32();
  t.UseTitleColor = ReadBool(s);
  t.TitleColor = ReadColor(s);
  t.TitleFontInverse = ReadBool(s);
  if (version >= 2) {
    t.OffsetLines = s.ReadI32();
    t.OffsetColumns = s.ReadI32();
    t.OffsetTitle = s.ReadI32();
  }
  if (version >= 3) t.FrameDoubleLineAtEnd = ReadBool(s);
  if (version >= 4) {
    t.FrameTop = ReadBool(s);
    t.FrameMiddle = ReadBool(s);
    t.FrameBottom = ReadBool(s);
    t.FrameLeftRight = ReadBool(s);
  }
  style = t;
  // Jumping to end skips any bytes behind the known fields.
  s.SetPosition(end);
}

std::string StyleRecordBytes(const TTableStyle& style) {
  TMemoryStream ms;
  SaveStyleToStream(style, ms);
  // The record starts at position 0, so its end field equals the byte count.
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

void StyleFromRecordBytes(TTableStyle& style, const std::string& bytes) {
  TMemoryStream ms(bytes);
  LoadStyleFromStream(style, ms);
}

void SaveStyleToFile(const TTableStyle& style, const std::string& fileName) {
  SafeWriteFile(fileName, StyleRecordBytes(style));
}

void LoadStyleFromFile(TTableStyle& style, const std::string& fileName) {
  // An end field beyond the file size is rejected as damaged, and bytes after the record are
  // ignored.
  TFileStream f(fileName, TFileMode::OpenRead);
  LoadStyleFromStream(style, f);
}

}  // namespace kesp
