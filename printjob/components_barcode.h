/*
 * Declares the record skipper and the barcode component. The barcode holds a rectangle, two
 * colours, barcode type, text, demo text, angle value, flags and font. Each setter notes a model
 * change before it assigns.
 */
#pragma once
// Records this reader does not know (skipped by their end offset) and the
// barcode (213).
#include <string>

#include "printjob/component.h"
#include "printjob/types.h"

namespace kesp {

// Reads any record that starts with the i32 end offset by seeking there.
class TCompatibleReaderObject : public TPageComponent {
 public:
  // The type code is whatever the caller gives; loading reads only the end offset and seeks past
  // the body.
  explicit TCompatibleReaderObject(uint8_t typ) : TPageComponent(typ) {}
  void LoadFromStream(TStream& s) override;
};

// 213: a barcode.
class TBarCodePrn : public TCompatibleReaderObject {
 public:
  // A barcode keeps the skipper's type-code handling but overrides loading with its own field
  // reader.
  TBarCodePrn() : TCompatibleReaderObject(kTypBarCode) {}

  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  // Only the barcode's own setter; loading also goes through it, so reading a record notes a model
  // change.
  void SetDim(int l, int t, int w, int h) { NoteModelChanged(); fLeft = l; fTop = t; fWidth = w; fHeight = h; }
  TColor Color() const { return fColor; }
  // The foreground colour goes through ColorToRGB, while SetBackColor stores its value as given.
  void SetColor(TColor c) { NoteModelChanged(); fColor = ColorToRGB(c); }
  TColor BackColor() const { return fBackColor; }
  void SetBackColor(TColor c) { NoteModelChanged(); fBackColor = c; }
  int BarCodeTyp() const { return fType; }
  void SetBarCodeTyp(int v) { NoteModelChanged(); fType = v; }
  const std::string& Text() const { return fText; }
  void SetText(std::string v) { NoteModelChanged(); fText = std::move(v); }
  const std::string& DemoText() const { return fDemoText; }
  void SetDemoText(std::string v) { NoteModelChanged(); fDemoText = std::move(v); }
  double Grad() const { return fGrad; }
  void SetGrad(double v) { NoteModelChanged(); fGrad = v; }
  bool DrawText() const { return fDrawText; }
  void SetDrawText(bool v) { NoteModelChanged(); fDrawText = v; }
  bool CheckSum() const { return fCheckSum; }
  void SetCheckSum(bool v) { NoteModelChanged(); fCheckSum = v; }
  const std::string& FontName() const { return fFontName; }
  void SetFontName(std::string v) { NoteModelChanged(); fFontName = std::move(v); }
  int FontSize() const { return fFontSize; }
  void SetFontSize(int v) { NoteModelChanged(); fFontSize = v; }
  // Last drawn area (not stored).
  TRect DrawedRect;

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  // An estimate from the text length plus a constant; demo text and font name are not counted.
  int64_t GetStreamSize() override { return static_cast<int64_t>(fText.size()) + 37; }

 private:
  int32_t fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
  TColor fColor = 0;
  // The background starts as kColorNone.
  TColor fBackColor = kColorNone;
  int32_t fType = 0;
  double fGrad = 0;
  // A new barcode carries this text until one is set or loaded.
  std::string fText = "01234567890";
  std::string fDemoText;
  std::string fFontName;
  // Stays -1 when a loaded record has no font fields.
  int32_t fFontSize = -1;
  // Text is drawn unless a record or setter turns it off, and only then is the font registered on
  // load.
  bool fDrawText = true;
  bool fCheckSum = false;
};

}  // namespace kesp
