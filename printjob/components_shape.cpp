/*
 * Reads and writes the three shape kinds: filled rectangle, pen line, and rectangle with brush,
 * edge pens and rounding. Each kind first handles the shared four-integer rectangle through
 * ReadRect or WriteRect, then its own fields. SaveToStream writes a type byte before the body, but
 * LoadFromStream does not read one, so loading must start after the caller has consumed that byte.
 */
#include "printjob/components_shape.h"

#include "printjob/jobglobals.h"

namespace kesp {

// The four int32 values are read as one raw buffer in the order left, top, width, height, which is
// the order WriteRect writes.
void TShapeComponent::ReadRect(TStream& s) {
  int32_t r[4];
  s.ReadBuffer(r, sizeof r);
  fLeft = r[0];
  fTop = r[1];
  fWidth = r[2];
  fHeight = r[3];
}

void TShapeComponent::WriteRect(TStream& s) const {
  int32_t r[4] = {fLeft, fTop, fWidth, fHeight};
  s.WriteBuffer(r, sizeof r);
}

// ------------------------------------------------------------ TSharpeRect

namespace {
// A colour value of -100 in the stream marks the fill as transparent.
constexpr int32_t kTransparentColor = -100;
}

void TSharpeRect::LoadFromStream(TStream& s) {
  ReadRect(s);
  int32_t c = s.ReadI32();
  // The sentinel becomes transparent with colour 0, so a stored -100 always reads back as
  // transparent.
  if (c == kTransparentColor) {
    fTransparent = true;
    fColor = 0;
  } else {
    fTransparent = false;
    fColor = static_cast<TColor>(c);
  }
}

void TSharpeRect::SaveToStream(TStream& s) {
  s.WriteU8(kTypSharpeRect);
  WriteRect(s);
  // Record size is 1 type byte + 16 rectangle bytes + 4 colour bytes = 21, the value GetStreamSize
  // returns.
  s.WriteI32(fTransparent ? kTransparentColor : static_cast<int32_t>(fColor));
}

// -------------------------------------------------------------- TLineRect

void TLineRect::LoadFromStream(TStream& s) {
  ReadRect(s);
  fColor = static_cast<TColor>(s.ReadI32());
  // The pen style is one byte, so the record is 1 + 16 + 4 + 1 = 22 bytes.
  fPenStyle = static_cast<TPenStyle>(s.ReadU8());
}

void TLineRect::SaveToStream(TStream& s) {
  s.WriteU8(kTypLineRect);
  WriteRect(s);
  s.WriteI32(static_cast<int32_t>(fColor));
  s.WriteU8(fPenStyle);
}

// ------------------------------------------------------------- TRectangle

TRectangle::TRectangle() : TShapeComponent(kTypRectangle) { fBrush.Color = AdjustColor(kColorSilver); }

void TRectangle::Assi(const TRectangle& value, int aktPos) {
  fLeft = value.fLeft;
  // A relative source takes aktPos as its top, and the copy is always marked absolute, so copying
  // that copy again keeps its top.
  fTop = value.fRelativ ? aktPos : value.fTop;
  fWidth = value.fWidth;
  fHeight = value.fHeight;
  fBrush = value.fBrush;
  fPens = value.fPens;
  fRoundState = value.fRoundState;
  fRoundX = value.fRoundX;
  fRoundY = value.fRoundY;
  fRelativ = false;
}

void TRectangle::LoadFromStream(TStream& s) {
  // For this kind the relative flag comes before the rectangle, unlike the other two shapes.
  fRelativ = s.ReadU8() != 0;
  ReadRect(s);
  fBrush.Color = static_cast<TColor>(s.ReadI32());
  fBrush.Style = static_cast<TBrushStyle>(s.ReadU8());
  for (auto& p : fPens) {
    p.Color = static_cast<TColor>(s.ReadI32());
    // The width is stored as an int32, but only its low byte is kept, so 300 reads as 44.
    p.Width = static_cast<uint8_t>(s.ReadI32() & 0xFF);
    p.Style = static_cast<TPenStyle>(s.ReadU8());
  }
  // Files below version 7 have no rounding fields, so square corners are assumed.
  if (LoadFileVersion() >= 7) {
    fRoundState = s.ReadU8();
    fRoundX = s.ReadU16();
    fRoundY = s.ReadU16();
  } else {
    fRoundState = 0;
    fRoundX = fRoundY = 0;
  }
}

// Always writes the version-7 layout with rounding: 1 + 16 + 5 + 4×9 + 5 = 63 bytes, or 64 with
// the type byte, as GetStreamSize returns.
void TRectangle::SaveToStreamNoTyp(TStream& s) const {
  s.WriteU8(fRelativ ? 1 : 0);
  WriteRect(s);
  s.WriteI32(static_cast<int32_t>(fBrush.Color));
  s.WriteU8(fBrush.Style);
  for (const auto& p : fPens) {
    s.WriteI32(static_cast<int32_t>(p.Color));
    s.WriteI32(p.Width);
    s.WriteU8(p.Style);
  }
  s.WriteU8(fRoundState);
  s.WriteU16(fRoundX);
  s.WriteU16(fRoundY);
}

void TRectangle::SaveToStream(TStream& s) {
  s.WriteU8(kTypRectangle);
  SaveToStreamNoTyp(s);
}

}  // namespace kesp
