#pragma once
// Control marks for folding and envelope-inserting machines as pure data:
// which bar positions are printed for a sheet, where each bar lies on the
// page and where its diagnostic label goes. Drawing them (marks.h) is a loop
// over this. All coordinates are page units (tenths of a millimetre) from the
// paper's top-left corner; W and H are the page's full width and height in
// its orientation.
#include <string>
#include <vector>

#include "render/canvas/canvastypes.h"

namespace kesp {

enum class TMarkMachine {
  Kern686,
  FPi2000_2,
  DS62,
  HefterWickelfalz,
  HefterZFalz,
};

// Display name of a machine ("Kern 686", ...).
const char* MarkMachineName(TMarkMachine m);

struct TMarkPosition {
  int Index = 0;
  bool On = false;        // a bar is printed here
  TKRect Bar;             // the filled rectangle (right and bottom outside)
  std::string Label;      // UTF-8; empty for positions without a label
};

struct TMarkLayout {
  TMarkMachine Machine = TMarkMachine::Kern686;
  std::vector<TMarkPosition> Positions;
  // Hefter only: the area that must stay free of print, and the mark column.
  bool HasFreeArea = false;
  TKRect FreeArea;
  TKRect Column;
  // Counter value printed (Kern 686: v = 1..7; DS62 and Hefter: sequence 0..7;
  // FPi 2000-2: 0, it has none).
  int Counter = 0;

  // Indexes of the positions that hold a bar.
  std::vector<int> OnPositions() const;
};

// Position i of a row with pitch num/den page units: Round(i * num / den),
// halves to the even neighbour, exact in integers.
int MarkPitchOffset(int i, int num, int den);

// Bar pitch 128/3 (Kern 686, FPi 2000-2, DS62) and 256/7 (Hefter).
inline constexpr int kMarkPitchNum = 128, kMarkPitchDen = 3;
inline constexpr int kHefterPitchNum = 256, kHefterPitchDen = 7;
inline constexpr int kHefterColumnHeight = 479;  // Round(13 * 256/7 + 4)

TMarkLayout LayoutKern686(int W, int H, int pageCounter, bool firstBlatt);
TMarkLayout LayoutFPi2000_2(int W, int H, bool lastBlatt);
TMarkLayout LayoutDS62(int W, int H, int pageCounter, bool lastBlatt);
TMarkLayout LayoutHefterSI3x00(int W, int H, int pageCounter, bool firstBlatt, bool lastBlatt,
                               bool wickelfalz);

// Where the label of a position is drawn and at which angle (degrees), given
// TH = TextHeight("G") of the label font.
struct TMarkLabelPlace {
  int X = 0;
  int Y = 0;
  int Angle = 0;
};
TMarkLabelPlace MarkLabelPlace(const TMarkLayout& layout, const TMarkPosition& p, int TH);

}  // namespace kesp
