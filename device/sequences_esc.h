#pragma once
// What the printer control sequences of the pages say about sheets: tray
// selection and duplex commands (PCL, written in escape notation), and the
// sheet walk through one document that turns them into sheet numbers and
// front and back sides.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesp {

// Sheet information of a page: the sheet number within its document and
// whether the page is printed on the sheet's front side.
struct TBlattInfo {
  std::int32_t Blatt = 0;
  bool Vorderseite = true;
  bool operator==(const TBlattInfo&) const = default;
};

// Duplex command of a sequence (GetESCDupexChange).
inline constexpr int kDuplexOff = 0;
inline constexpr int kDuplexOn = 1;
inline constexpr int kDuplexNoChange = 255;

// A paper-source command "#027&l?H" with a one-character argument (letter
// case and surrounding blanks do not matter).
bool EscTrayChange(std::string_view sequence);
// The last "#027&l?S" with argument 0 (simplex) or 1 (duplex) decides; other
// arguments change nothing; kDuplexNoChange without such a command.
int EscDuplexChange(std::string_view sequence);

// Walks the pages of one document in order. A page that selects a tray
// starts a new sheet; while duplex is on, the page after a front side is its
// back side; a duplex command takes effect from the next page.
class TSheetWalker {
 public:
  // The next page of the document with its sequence text; the first call is
  // the document's first page. Returns the page's sheet information.
  TBlattInfo Next(std::string_view sequence);
  // The same with the page's commands already read from its sequence.
  TBlattInfo Next(bool trayChange, int duplexChange);
  const TBlattInfo& Current() const { return fInfo; }
  bool DuplexOn() const { return fDuplex; }

 private:
  TBlattInfo fInfo;
  bool fDuplex = false;
  bool fStarted = false;
};

// The sheet information of every page of a document, from its pages'
// sequence texts.
std::vector<TBlattInfo> SheetsOfDocument(const std::vector<std::string>& sequences);

}  // namespace kesp
