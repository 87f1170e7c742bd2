/*
 * Implements the text components and the font records that affect the text after them. A text's
 * bytes are allocated in the MemBase of its page's job, or in one static fallback when there is no
 * job. The same lookup through fPrivPage is used to free them in SetText, ReadTextRecord and the
 * destructor. Text records are x, y, length, bytes and a terminating zero. The formatted variant
 * adds a width and an align byte. The font name component stores only an index into the job's font
 * list.
 */
#include "printjob/components_text.h"

#include "common/errors.h"
#include "common/worklimits.h"
#include "printjob/hooks.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "printjob/page.h"

namespace kesp {

namespace {

// Texts of components whose page has no job come from here.
TMemBase& FallbackMemBase() {
  // A function-local static shared by every component without a job, which lives until program
  // exit.
  static TMemBase mem;
  return mem;
}

TMemBase& MemOf(const TPage* page) {
  if (page && page->DruckJob()) return page->DruckJob()->MemBase();
  return FallbackMemBase();
}

}  // namespace

// ------------------------------------------------------ TTextOutComponent

TTextOutComponent::TTextOutComponent(TPage* owner, int x, int y, std::string_view text)
    : TTextOutComponent(kTypTextOut, owner, x, y, text) {}

TTextOutComponent::TTextOutComponent(uint8_t typ, TPage* owner, int x, int y,
                                     std::string_view text)
    : TPageComponent(typ), fx(x), fy(y) {
  // Set before allocating, so the later free calls find the same allocator.
  fPrivPage = owner;
  // (a component being made changes no job yet: adding it does)
  if (text.empty()) return;
  // Empty text leaves fText null and the length 0; Text() then yields an empty view.
  fText = MemOf(owner).NewString(text);
  fTextLen = static_cast<int32_t>(text.size());
}

TTextOutComponent::~TTextOutComponent() {
  if (fText) MemOf(fPrivPage).FreeString(fText, static_cast<size_t>(fTextLen));
}

void TTextOutComponent::SetText(std::string_view text) {
  NoteModelChanged();
  TMemBase& mem = MemOf(fPrivPage);
  if (fText) mem.FreeString(fText, static_cast<size_t>(fTextLen));
  fText = nullptr;
  fTextLen = 0;
  if (text.empty()) return;
  fText = mem.NewString(text);
  fTextLen = static_cast<int32_t>(text.size());
}

void TTextOutComponent::TextReplace(std::string_view source, std::string_view dest) {
  // An identical source and destination need no work.
  if (source == dest) return;
  // On the interpreted text (placeholders replaced as they stand now): the
  // first occurrence is replaced and the search starts again from the
  // beginning, so a replacement that keeps producing the source reaches the
  // cap and changes nothing.
  constexpr int kMaxReplacements = 1000;
  constexpr size_t kMaxTail = 4096;
  const TInterpretTextHook interpret = InterpretTextHook();
  std::string t = interpret ? interpret(*this, Text()) : std::string(Text());
  if (source.empty()) return;
  int replaced = 0;
  for (; replaced < kMaxReplacements; ++replaced) {
    const size_t j = t.find(source);
    if (j == std::string::npos) break;
    const std::string tail = t.substr(j + source.size(), kMaxTail);
    t.resize(j);
    t.append(dest);
    t.append(tail);
  }
  // The text is kept only when at least one replacement happened and the cap was not reached; with
  // source "a" and dest "aa", "a" is found forever, the loop hits 1000 and the text stays
  // unchanged.
  if (replaced >= 1 && replaced < kMaxReplacements) SetText(t);
}

void TTextOutComponent::ReadTextRecord(TStream& s) {
  fx = s.ReadI32();
  fy = s.ReadI32();
  int32_t n = s.ReadI32();
  // A negative length is a generic read error, and a length over the limit raises the text-length
  // error.
  if (n < 0) TStream::ThrowReadError();
  if (n > limits::kMaxTextLength) throw EReadError(limits::kTextTextLength);
  // The n text bytes plus their terminator must still be in the stream before any memory is
  // touched.
  s.RequireRemaining(int64_t(n) + 1);
  TMemBase& mem = MemOf(fPrivPage);
  if (fText) mem.FreeString(fText, static_cast<size_t>(fTextLen));
  fText = mem.Alloc(static_cast<size_t>(n) + 1);
  fTextLen = n;
  // The stored terminator byte is read as well, then byte n is forced to zero whatever was read.
  s.ReadBuffer(fText, int64_t(n) + 1);
  fText[n] = '\0';
}

void TTextOutComponent::WriteTextRecord(TStream& s) {
  s.WriteI32(fx);
  s.WriteI32(fy);
  s.WriteI32(fTextLen);
  // Layout 4 + 4 + 4 + n + 1 bytes, plus the type byte, gives n + 14, which matches GetStreamSize.
  if (fTextLen) s.WriteBuffer(fText, fTextLen);
  s.WriteU8(0);
}

void TTextOutComponent::LoadFromStream(TStream& s) { ReadTextRecord(s); }

void TTextOutComponent::SaveToStream(TStream& s) {
  // Text that IsBlankText accepts writes nothing, not even the type byte.
  if (IsBlankText(Text())) return;
  s.WriteU8(kTypTextOut);
  WriteTextRecord(s);
}

// ---------------------------------------------- TTextOutComponentFormated

namespace {

// Only spaces are stripped, and never the last character: "   " becomes " " and " ab " becomes
// "ab".
std::string_view TrimBlanksKeepOne(std::string_view t) {
  while (t.size() > 1 && t.back() == ' ') t.remove_suffix(1);
  while (t.size() > 1 && t.front() == ' ') t.remove_prefix(1);
  return t;
}

}  // namespace

TTextOutComponentFormated::TTextOutComponentFormated(TPage* owner, int x, int y,
                                                     std::string_view text, int width,
                                                     uint8_t align)
    : TTextOutComponent(kTypTextOutFormated, owner, x, y, TrimBlanksKeepOne(text)),
      fWidth(width),
      fAlign(align) {}

void TTextOutComponentFormated::LoadFromStream(TStream& s) {
  ReadTextRecord(s);
  fWidth = s.ReadI32();
  fAlign = s.ReadU8();
}

void TTextOutComponentFormated::SaveToStream(TStream& s) {
  if (IsBlankText(Text())) return;
  s.WriteU8(kTypTextOutFormated);
  // Width (4 bytes) and align (1 byte) follow the text record: n + 14 + 5 = n + 19.
  WriteTextRecord(s);
  s.WriteI32(fWidth);
  s.WriteU8(fAlign);
}

// -------------------------------------------------------- TTextFontHeight

void TTextFontHeight::LoadFromStream(TStream& s) {
  fHeight = s.ReadI32();
  fBold = s.ReadU8();
  fItalic = s.ReadU8();
  fUnderline = s.ReadU8();
  // Files below version 2 have no colour field, so the colour is 0.
  fColor = LoadFileVersion() >= 2 ? static_cast<TColor>(s.ReadI32()) : 0;
}

void TTextFontHeight::SaveToStream(TStream& s) {
  // The 12-byte record is type, height at bytes 1–4, bold, italic and underline at 5–7, and colour
  // at 8–11, copied by memcpy in the machine's byte order.
  uint8_t rec[12];
  rec[0] = kTypFontHeight;
  std::memcpy(rec + 1, &fHeight, 4);
  rec[5] = fBold;
  rec[6] = fItalic;
  rec[7] = fUnderline;
  std::memcpy(rec + 8, &fColor, 4);
  s.WriteBuffer(rec, sizeof rec);
}

// ---------------------------------------------------------- TTextFontName

std::string TTextFontName::FontName() const {
  // Without a job or with a negative index the name is empty.
  if (!fJob || fFontIndex < 0) return {};
  TFontCheckList& list = fJob->FontList();
  if (fFontIndex >= list.Count()) return {};
  return list.Strings(fFontIndex);
}

void TTextFontName::SetFontName(std::string_view name) {
  if (!fJob) return;
  std::string_view v = TrimText(name);
  // An unchanged name leaves the font list and the change note alone.
  if (v == FontName()) return;
  NoteModelChanged();
  // The index returned by Add is narrowed to int16.
  fFontIndex = static_cast<int16_t>(fJob->FontList().Add(v));
}

void TTextFontName::LoadFromStream(TStream& s) {
  uint16_t n = s.ReadU16();
  // The 65536-byte buffer fits the largest u16 length, 65535, plus the terminator.
  s.RequireRemaining(int64_t(n) + 1);
  char buf[65536];
  s.ReadBuffer(buf, int64_t(n) + 1);
  std::string_view name(buf, n);
  // The name ends at the first embedded zero byte.
  if (size_t z = name.find('\0'); z != std::string_view::npos) name = name.substr(0, z);
  SetFontName(name);
}

void TTextFontName::SaveToStream(TStream& s) {
  std::string name = FontName();
  // Longer names are cut so the length fits the u16 field.
  if (name.size() > 0xFFFF) name.resize(0xFFFF);
  s.WriteU8(kTypFontName);
  s.WriteU16(static_cast<uint16_t>(name.size()));
  s.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
  s.WriteU8(0);
}

int64_t TTextFontName::GetStreamSize() { return static_cast<int64_t>(FontName().size()) + 6; }

}  // namespace kesp
