/*
 * Keeps a job's font names in first-seen order, with a case-insensitive index built from their
 * code page 1252 upper case. A font test hook, stored globally behind a mutex, lets CheckMessage
 * turn every name the hook reports as missing into one warning note.
 */
#include "printjob/fontlist.h"

#include <mutex>

#include "common/cp1252.h"
#include "printjob/jobnotes.h"

namespace kesp {

namespace {

std::mutex gHookMutex;
TFontInstalledHook gFontInstalled;

// Shifts ASCII and code page 1252 lower-case letters down by 32. The 0xE0–0xFE range leaves out
// 0xF7, and four letters whose capitals lie elsewhere are mapped one by one.
unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
  }
  return c;
}

}  // namespace

std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
  return r;
}

void SetFontInstalledHook(TFontInstalledHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gFontInstalled = std::move(hook);
}

int TFontCheckList::IndexOf(std::string_view name) const {
  auto it = fIndex.find(AnsiUpperCase(name));
  return it == fIndex.end() ? -1 : it->second;
}

// Example: Add("Arial") gives 0, and a later Add("ARIAL") also gives 0. Strings(0) stays "Arial",
// because only the first spelling is stored.
int TFontCheckList::Add(std::string_view name) {
  std::string key = AnsiUpperCase(name);
  auto it = fIndex.find(key);
  if (it != fIndex.end()) return it->second;
  int idx = static_cast<int>(fItems.size());
  fItems.emplace_back(name);
  fIndex.emplace(std::move(key), idx);
  return idx;
}

void TFontCheckList::Clear() {
  fItems.clear();
  fIndex.clear();
}

void TFontCheckList::CheckMessage() const {
  // The hook is copied under the lock and called after it is released. A slow hook then does not
  // block SetFontInstalledHook, and a hook that calls SetFontInstalledHook does not deadlock.
  TFontInstalledHook installed;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    installed = gFontInstalled;
  }
  if (!installed) return;
  std::string lines;
  for (const auto& name : fItems) {
    if (name.empty()) continue;  // an empty entry names no font
    // Names are stored as code page 1252, so each one is converted to UTF-8 for the note text.
    if (!installed(name)) lines += "Schrift \"" + Cp1252ToUtf8(name) + "\" nicht installiert\r\n";
  }
  if (lines.empty()) return;
  AddJobNote(TJobNoteKind::Warning,
      "Folgende Schriften sind nicht auf diesem Computer installiert, \rwerden aber zur "
      "korrekten Anzeige benötigt:\r\r" +
      lines + "\rWenden Sie sich an den Systemverwalter.");
}

}  // namespace kesp
