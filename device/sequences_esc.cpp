/*
 * Reads PCL tray and duplex commands from escape-notation sequence texts and turns them, page by
 * page, into sheet numbers. Both scanners go through ForEachPclL on a trimmed, upper-cased copy of
 * the text. TSheetWalker keeps sheet and duplex state between calls, so pages must reach it in
 * document order; SheetsOfDocument does this for one document with a fresh walker.
 */
#include "device/sequences_esc.h"

namespace kesp {

namespace {

// Trimmed (characters up to blank) and upper-cased (ASCII letters).
std::string Normalized(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  std::string r(s.substr(b, e - b));
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

// Calls f(argument, command letter) for every "#027&L" followed by one
// argument character and a command letter.
template <typename F>
void ForEachPclL(std::string_view sequence, F f) {
  const std::string s = Normalized(sequence);
  static constexpr std::string_view kPrefix = "#027&L";
  // The bound ensures the argument and command letter after the six-character prefix exist; blanks
  // inside the command are not allowed.
  for (size_t i = 0; i + 8 <= s.size(); ++i)
    if (std::string_view(s).substr(i, kPrefix.size()) == kPrefix) f(s[i + 6], s[i + 7]);
}

}  // namespace

bool EscTrayChange(std::string_view sequence) {
  bool found = false;
  ForEachPclL(sequence, [&](char, char cmd) { found |= cmd == 'H'; });
  return found;
}

int EscDuplexChange(std::string_view sequence) {
  int r = kDuplexNoChange;
  ForEachPclL(sequence, [&](char arg, char cmd) {
    if (cmd != 'S') return;
    // Each later S command overrides an earlier one, so the last 0 or 1 decides.
    if (arg == '1') r = kDuplexOn;
    if (arg == '0') r = kDuplexOff;
  });
  return r;
}

TBlattInfo TSheetWalker::Next(std::string_view sequence) {
  return Next(EscTrayChange(sequence), EscDuplexChange(sequence));
}

TBlattInfo TSheetWalker::Next(bool trayChange, int duplexChange) {
  if (!fStarted) {
    fStarted = true;
    // Starts at sheet 0, so the first page's increment below gives sheet 1.
    fInfo = TBlattInfo{0, true};
    fDuplex = false;
  }
  // A tray change always starts a new sheet front, even where a back side was due.
  if (trayChange) {
    fInfo.Vorderseite = true;
    ++fInfo.Blatt;
  } else if (fDuplex && fInfo.Vorderseite) {
    fInfo.Vorderseite = false;  // back side of the same sheet
  } else {
    fInfo.Vorderseite = true;
    ++fInfo.Blatt;
  }
  // Applied only after this page is placed. With duplex switched on at page 1, page 1 is sheet 1
  // front, page 2 its back, and page 3 sheet 2 front.
  if (duplexChange == kDuplexOn) fDuplex = true;
  if (duplexChange == kDuplexOff) fDuplex = false;
  return fInfo;
}

std::vector<TBlattInfo> SheetsOfDocument(const std::vector<std::string>& sequences) {
  std::vector<TBlattInfo> r;
  r.reserve(sequences.size());
  TSheetWalker w;
  for (const auto& s : sequences) r.push_back(w.Next(s));
  return r;
}

}  // namespace kesp
