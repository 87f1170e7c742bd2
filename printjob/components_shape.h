#pragma once
// Shapes: filled rectangle (210), pen line (211), rectangle with brush, four
// edge pens and rounding (212).
#include <array>
#include <string>

#include "printjob/component.h"
#include "printjob/types.h"

namespace kesp {

// Common rectangle of the shape kinds.
class TShapeComponent : public TPageComponent {
 public:
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetDim(int l, int t, int w, int h) { NoteModelChanged(); fLeft = l; fTop = t; fWidth = w; fHeight = h; }

 protected:
  explicit TShapeComponent(uint8_t typ) : TPageComponent(typ) {}
  void ReadRect(TStream& s);
  void WriteRect(TStream& s) const;
  int32_t fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
};

// 210: a filled rectangle (also used for straight lines).
class TSharpeRect : public TShapeComponent {
 public:
  TSharpeRect() : TShapeComponent(kTypSharpeRect) {}
  TColor Color() const { return fColor; }
  void SetColor(TColor c) { NoteModelChanged(); fColor = ColorToRGB(c); }
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool v) { NoteModelChanged(); fTransparent = v; }
  // Not stored.
  const std::string& Text() const { return fText; }
  void SetText(std::string v) { NoteModelChanged(); fText = std::move(v); }
  bool Visible() const { return fVisible; }
  void SetVisible(bool v) { NoteModelChanged(); fVisible = v; }
  // left, top, right, bottom
  TRect GetDIMRect() const {
    return {fLeft, fTop, ClampToInt32(int64_t(fLeft) + fWidth), ClampToInt32(int64_t(fTop) + fHeight)};
  }

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return 21; }

 private:
  TColor fColor = 0;
  bool fTransparent = false;
  bool fVisible = true;
  std::string fText;
};

// 211: a line drawn with a pen style.
class TLineRect : public TShapeComponent {
 public:
  TLineRect() : TShapeComponent(kTypLineRect) {}
  TColor Color() const { return fColor; }
  void SetColor(TColor c) { NoteModelChanged(); fColor = ColorToRGB(c); }
  TPenStyle PenStyle() const { return fPenStyle; }
  void SetPenStyle(TPenStyle v) { NoteModelChanged(); fPenStyle = v; }

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return 22; }

 private:
  TColor fColor = 0;
  TPenStyle fPenStyle = psSolid;
};

struct TBrushRecord {
  TColor Color = kColorSilver;
  TBrushStyle Style = bsClear;
};

struct TPenRecord {
  uint8_t Width = 0;
  TColor Color = 0;
  TPenStyle Style = psSolid;
};

// 212: a rectangle with brush, four edge pens (top, right, bottom, left) and
// optional rounded corners.
class TRectangle : public TShapeComponent {
 public:
  enum Edge { peTop = 0, peRight = 1, peBottom = 2, peLeft = 3 };
  TRectangle();

  bool Relativ() const { return fRelativ; }
  void SetRelativ(bool v) { NoteModelChanged(); fRelativ = v; }
  TBrushRecord& Brush() { return fBrush; }
  const TBrushRecord& Brush() const { return fBrush; }
  std::array<TPenRecord, 4>& Pens() { return fPens; }
  const std::array<TPenRecord, 4>& Pens() const { return fPens; }
  uint8_t RoundState() const { return fRoundState; }
  uint16_t RoundX() const { return fRoundX; }
  uint16_t RoundY() const { return fRoundY; }
  void SetRounding(uint8_t state, uint16_t x, uint16_t y) {
    fRoundState = state; fRoundX = x; fRoundY = y;
  }
  // Copies geometry, brush, pens and rounding; a relative source gets
  // aktPos as top; the copy is absolute.
  void Assi(const TRectangle& value, int aktPos);

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  void SaveToStreamNoTyp(TStream& s) const;
  int64_t GetStreamSize() override { return 64; }

 private:
  bool fRelativ = true;
  TBrushRecord fBrush;
  std::array<TPenRecord, 4> fPens{};
  uint8_t fRoundState = 0;
  uint16_t fRoundX = 0, fRoundY = 0;
};

}  // namespace kesp
