#pragma once
// Text components: a line of text (100), text aligned in a width (110),
// font height and style (101), font name (102).
#include "printjob/component.h"

namespace kesp {

// 100: a line of text at a position. The text lives in the job's allocator.
class TTextOutComponent : public TPageComponent {
 public:
  // owner must belong to a job (the text is allocated there).
  TTextOutComponent(TPage* owner, int x, int y, std::string_view text);
  ~TTextOutComponent() override;

  int X() const { return fx; }
  int Y() const { return fy; }
  void SetX(int v) { NoteModelChanged(); fx = v; }
  void SetY(int v) { NoteModelChanged(); fy = v; }
  // The stored text (code page 1252 bytes), without placeholder interpretation.
  std::string_view Text() const { return {fText ? fText : "", static_cast<size_t>(fTextLen)}; }
  const char* TextPtr() const { return fText ? fText : ""; }
  int TextLen() const { return fTextLen; }
  void SetText(std::string_view text);
  // Replaces every occurrence of source.
  virtual void TextReplace(std::string_view source, std::string_view dest);

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return fTextLen + 14; }

 protected:
  TTextOutComponent(uint8_t typ, TPage* owner, int x, int y, std::string_view text);
  void ReadTextRecord(TStream& s);
  void WriteTextRecord(TStream& s);

  int32_t fx = 0;
  int32_t fy = 0;
  int32_t fTextLen = 0;
  char* fText = nullptr;
};

// 110: text aligned within a width. Align: 0 left, 1 centred, 2 right edge at
// X, 3 and 4 justified.
class TTextOutComponentFormated : public TTextOutComponent {
 public:
  // Leading and trailing blanks are removed; at least one character stays.
  TTextOutComponentFormated(TPage* owner, int x, int y, std::string_view text, int width,
                            uint8_t align);

  int Width() const { return fWidth; }
  uint8_t Align() const { return fAlign; }
  void SetWidth(int v) { NoteModelChanged(); fWidth = v; }
  void SetAlign(uint8_t v) { NoteModelChanged(); fAlign = v; }

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return fTextLen + 19; }

 private:
  int32_t fWidth = 0;
  uint8_t fAlign = 0;
};

// 101: font height and style for the following text. Height 0 leaves the
// height; a style byte 0 switches off, 1 on, anything else leaves it.
class TTextFontHeight : public TPageComponent {
 public:
  TTextFontHeight() : TPageComponent(kTypFontHeight) {}

  int Height() const { return fHeight; }
  uint8_t Bold() const { return fBold; }
  uint8_t Italic() const { return fItalic; }
  uint8_t Underline() const { return fUnderline; }
  TColor Color() const { return fColor; }
  void SetHeight(int v) { NoteModelChanged(); fHeight = v; }
  void SetBold(uint8_t v) { NoteModelChanged(); fBold = v; }
  void SetItalic(uint8_t v) { NoteModelChanged(); fItalic = v; }
  void SetUnderline(uint8_t v) { NoteModelChanged(); fUnderline = v; }
  void SetColor(TColor v) { NoteModelChanged(); fColor = v; }

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return 12; }

 private:
  int32_t fHeight = 0;
  TColor fColor = 0;
  uint8_t fBold = 255;
  uint8_t fItalic = 255;
  uint8_t fUnderline = 255;
};

// 102: the font name for the following text, as an index into the job's font list.
class TTextFontName : public TPageComponent {
 public:
  explicit TTextFontName(TDruckJob* job) : TPageComponent(kTypFontName), fJob(job) {}

  int FontIndex() const { return fFontIndex; }
  // The name at the index; empty when the index is outside the list.
  std::string FontName() const;
  // Trims the value; a different name is added to the job's font list.
  void SetFontName(std::string_view name);

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override;

 private:
  TDruckJob* fJob;
  int16_t fFontIndex = 0;
};

}  // namespace kesp
