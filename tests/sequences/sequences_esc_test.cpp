// Tray and duplex commands in sequence texts, and the sheet walk through a
// document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/sequences_esc.h"

namespace kesp {
namespace {

TEST(EscCommands, TrayAndDuplexDetection) {
  struct Case {
    const char* text;
    bool tray;
    int duplex;
  } cases[] = {
      {"#027&l1H", true, kDuplexNoChange},
      {"#027&L1h", true, kDuplexNoChange},            // any letter case
      {"  #027&l4H  ", true, kDuplexNoChange},        // blanks around
      {"#027&l10H", false, kDuplexNoChange},          // argument must be one character
      {"#027&lAH", true, kDuplexNoChange},            // any one character
      {"#027E#027&l2H", true, kDuplexNoChange},
      {"#027&l1S", false, kDuplexOn},
      {"#027&l0S", false, kDuplexOff},
      {"#027&l2S", false, kDuplexNoChange},           // other arguments change nothing
      {"#027&l1S#027&l0S", false, kDuplexOff},        // the last one wins
      {"#027&l0S#027&l2S", false, kDuplexOff},
      {"#027&l4H#027&l1S", true, kDuplexOn},
      {"#027&l1", false, kDuplexNoChange},            // too short for a command
      {"#27&l1H", false, kDuplexNoChange},
      {"\x1B&l1H", false, kDuplexNoChange},           // raw bytes are not the notation
      {"", false, kDuplexNoChange},
      {"#027&l1X#027&l1H", true, kDuplexNoChange},
      {"x#027&l1H", true, kDuplexNoChange},           // ends exactly at the last character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscTrayChange(c.text), c.tray) << c.text;
    EXPECT_EQ(EscDuplexChange(c.text), c.duplex) << c.text;
  }
}

struct WalkCase {
  const char* name;
  std::vector<std::string> sequences;  // per page
  std::vector<TBlattInfo> sheets;      // expected per page
};

TEST(SheetWalk, Cases) {
  const TBlattInfo F1{1, true}, B1{1, false}, F2{2, true}, B2{2, false}, F3{3, true},
      F4{4, true}, B3{3, false};
  const std::vector<WalkCase> cases = {
      {"no sequences: every page a sheet", {"", "", ""}, {F1, F2, F3}},
      {"duplex on from page 1", {"#027&l1S", "", "", ""}, {F1, B1, F2, B2}},
      {"duplex from page 2 on", {"", "#027&l1S", "", ""}, {F1, F2, B2, F3}},
      {"tray change forces a front side in duplex",
       {"#027&l1S", "#027&l2H", "", ""},
       {F1, F2, B2, F3}},
      {"tray change on every page", {"#027&l1H#027&l1S", "#027&l1H", "#027&l4H"}, {F1, F2, F3}},
      {"duplex off again", {"#027&l1S", "#027&l0S", "", ""}, {F1, B1, F2, F3}},
      {"argument 2 changes nothing", {"#027&l1S", "#027&l2S", "", ""}, {F1, B1, F2, B2}},
      {"duplex switched on at a back side", {"#027&l1S", "#027&l1S", "", "", ""},
       {F1, B1, F2, B2, F3}},
      {"simplex from the first page", {"#027&l0S", "", ""}, {F1, F2, F3}},
      {"five pages duplex with a tray change on page 4",
       {"#027&l1S", "", "", "#027&l1H", ""},
       {F1, B1, F2, F3, B3}},
      {"single page", {"#027&l1S"}, {F1}},
      {"tray change on page 1 and duplex", {"#027&l4H#027&l1S", "", ""}, {F1, B1, F2}},
      {"unknown bins (missing entries) are empty texts", {"", "", "", ""}, {F1, F2, F3, F4}},
  };
  for (const auto& c : cases) EXPECT_EQ(SheetsOfDocument(c.sequences), c.sheets) << c.name;
}

// A new document starts again at sheet 1 with duplex off.
TEST(SheetWalk, EachDocumentStartsAfresh) {
  TSheetWalker a;
  a.Next("#027&l1S");
  EXPECT_TRUE(a.DuplexOn());
  TSheetWalker b;
  EXPECT_EQ(b.Next(""), (TBlattInfo{1, true}));
  EXPECT_EQ(b.Next(""), (TBlattInfo{2, true}));
}

}  // namespace
}  // namespace kesp
