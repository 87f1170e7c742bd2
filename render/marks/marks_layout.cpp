#include "render/marks/marks_layout.h"

#include <cstdint>

namespace kesp {

namespace {

// Counters come from the sheet numbering (1 and up); a floor modulo keeps
// the values in range for anything else, and 64 bits keep "counter - 1"
// from overflowing.
int FloorMod(std::int64_t a, int m) {
  const std::int64_t r = a % m;
  return int(r < 0 ? r + m : r);
}

// Page coordinates are sums of the page size and small offsets; a page size
// near the int limits must not overflow them.
int Clamp(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int(v);
}

TKRect Rect(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
  return {Clamp(l), Clamp(t), Clamp(r), Clamp(b)};
}

void AddPosition(TMarkLayout& l, bool on, TKRect bar, const char* label) {
  TMarkPosition p;
  p.Index = int(l.Positions.size());
  p.On = on;
  p.Bar = bar;
  p.Label = label;
  l.Positions.push_back(std::move(p));
}

int CountOn(const TMarkLayout& l, int except) {
  int n = 0;
  for (const auto& p : l.Positions)
    if (p.Index != except && p.On) ++n;
  return n;
}

// Bars of the FPi 2000-2 and DS62: 14 mm from the left edge, 0.3 mm thick,
// the first 18 mm below the top edge.
TKRect LeftEdgeBar(int i) {
  const int y = 180 + MarkPitchOffset(i, kMarkPitchNum, kMarkPitchDen);
  return {0, y, 140, y + 3};
}

}  // namespace

const char* MarkMachineName(TMarkMachine m) {
  switch (m) {
    case TMarkMachine::Kern686: return "Kern 686";
    case TMarkMachine::FPi2000_2: return "FPi 2000-2";
    case TMarkMachine::DS62: return "DS62";
    case TMarkMachine::HefterWickelfalz: return "Hefter SI3?00 Wickelfalz";
    case TMarkMachine::HefterZFalz: return "Hefter SI3?00 Z-Falz";
  }
  return "";
}

std::vector<int> TMarkLayout::OnPositions() const {
  std::vector<int> r;
  for (const auto& p : Positions)
    if (p.On) r.push_back(p.Index);
  return r;
}

int MarkPitchOffset(int i, int num, int den) {
  const std::int64_t n = std::int64_t(i) * num;
  std::int64_t q = n / den;
  std::int64_t r = n % den;
  if (r < 0) {
    r += den;
    --q;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return Clamp(q);
}

TMarkLayout LayoutKern686(int W, int H, int pageCounter, bool firstBlatt) {
  TMarkLayout l;
  l.Machine = TMarkMachine::Kern686;
  const int v = FloorMod(std::int64_t(pageCounter) - 1, 7) + 1;  // 1..7, never 0
  l.Counter = v;
  const bool bits[10] = {true,          false,       (v & 1) != 0, (v & 2) != 0, (v & 4) != 0,
                         !firstBlatt,   firstBlatt,  false,        false,        false};
  static const char* const kLabels[11] = {
      "Synchron",        "",         "Zähler(Bit 1)",    "Zähler(Bit 2)", "Zähler(Bit 3)",
      "Sammeln",         "Kuvertieren", "Beilage Zuführen", "FS links",    "Aussteuern Fach2",
      "Parität"};
  // A row of vertical bars 0.5 mm wide and 12 mm high, its bottom 3 mm above
  // the lower edge, starting 16.5 mm from the right edge and running left.
  auto bar = [&](int i) {
    const std::int64_t x = std::int64_t(W) - 165 - MarkPitchOffset(i, kMarkPitchNum, kMarkPitchDen);
    return Rect(x - 5, std::int64_t(H) - 150, x, std::int64_t(H) - 30);
  };
  for (int i = 0; i < 10; ++i) AddPosition(l, bits[i], bar(i), kLabels[i]);
  // Parity: an even number of bars in all.
  AddPosition(l, CountOn(l, -1) % 2 == 1, bar(10), kLabels[10]);
  return l;
}

TMarkLayout LayoutFPi2000_2(int /*W*/, int /*H*/, bool lastBlatt) {
  TMarkLayout l;
  l.Machine = TMarkMachine::FPi2000_2;
  AddPosition(l, true, LeftEdgeBar(0), "Start");
  AddPosition(l, lastBlatt, LeftEdgeBar(1), "Kuvertieren");
  AddPosition(l, lastBlatt, LeftEdgeBar(2), "Parität");  // keeps the count even
  AddPosition(l, true, LeftEdgeBar(3), "Sicherheit");
  return l;
}

TMarkLayout LayoutDS62(int /*W*/, int /*H*/, int pageCounter, bool lastBlatt) {
  TMarkLayout l;
  l.Machine = TMarkMachine::DS62;
  const int s = FloorMod(std::int64_t(pageCounter) - 1, 8);
  l.Counter = s;
  AddPosition(l, true, LeftEdgeBar(0), "Start");
  AddPosition(l, lastBlatt, LeftEdgeBar(1), "Kuvertieren");
  AddPosition(l, (s & 4) != 0, LeftEdgeBar(2), "Folgeprüfung (Bit 2)");
  AddPosition(l, (s & 2) != 0, LeftEdgeBar(3), "Folgeprüfung (Bit 1)");
  AddPosition(l, (s & 1) != 0, LeftEdgeBar(4), "Folgeprüfung (Bit 0)");
  AddPosition(l, false, LeftEdgeBar(5), "Parität");
  AddPosition(l, true, LeftEdgeBar(6), "Sicherheit");
  l.Positions[5].On = CountOn(l, 5) % 2 == 1;
  return l;
}

TMarkLayout LayoutHefterSI3x00(int W, int H, int pageCounter, bool firstBlatt, bool lastBlatt,
                               bool wickelfalz) {
  TMarkLayout l;
  l.Machine = wickelfalz ? TMarkMachine::HefterWickelfalz : TMarkMachine::HefterZFalz;
  const int s = FloorMod(std::int64_t(pageCounter) - 1, 8);
  l.Counter = s;
  const bool bits[14] = {true,  true,  !lastBlatt,   !firstBlatt,  false,        true, false,
                         false, false, true,         (s & 4) != 0, (s & 2) != 0, (s & 1) != 0,
                         true};
  static const char* const kLabels[14] = {"Benchmark",
                                          "Safety",
                                          "not EOC (nicht letztes Blatt)",
                                          "not BOC (nicht erstes Blatt)",
                                          "Parity",
                                          "Timing 1",
                                          "Selektives Zuführen 1",
                                          "Selektives Zuführen 2",
                                          "Autobatch Stop",
                                          "Timing 2",
                                          "Sequenz Bit 2",
                                          "Sequenz Bit 1",
                                          "Sequenz Bit 0",
                                          "Timing 3"};
  const std::int64_t w = W;
  const std::int64_t h = H;
  std::int64_t ox, oy;
  if (wickelfalz) {
    // Column at the top of the left edge; position 0 on top.
    ox = 20;
    oy = 550;
    l.FreeArea = {2, 10, 200, 1160};
  } else {
    // Column at the bottom of the right edge; position 0 at the bottom.
    ox = w - 165;
    oy = h - kHefterColumnHeight - 270;
    l.FreeArea = Rect(w - 202, h - 1000, w - 2, h - 2);
  }
  l.HasFreeArea = true;
  l.Column = Rect(ox, oy, ox + 145, oy + kHefterColumnHeight);
  for (int i = 0; i < 14; ++i) {
    TKRect bar;
    if (wickelfalz) {
      const std::int64_t y = oy + MarkPitchOffset(i, kHefterPitchNum, kHefterPitchDen);
      bar = Rect(20, y, 165, y + 4);
    } else {
      // These bars run on to the right page edge and beyond it.
      const std::int64_t y = oy + MarkPitchOffset(13 - i, kHefterPitchNum, kHefterPitchDen);
      bar = Rect(w - 165, y, w + 180, y + 4);
    }
    AddPosition(l, bits[i], bar, kLabels[i]);
  }
  l.Positions[4].On = CountOn(l, 4) % 2 == 1;
  return l;
}

TMarkLabelPlace MarkLabelPlace(const TMarkLayout& layout, const TMarkPosition& p, int TH) {
  switch (layout.Machine) {
    case TMarkMachine::Kern686:
      // The bar's right edge is x_i, its top H - 150.
      return {Clamp(std::int64_t(p.Bar.right) - TH * 2 / 3), Clamp(std::int64_t(p.Bar.top) - TH / 2),
              67};
    case TMarkMachine::FPi2000_2:
    case TMarkMachine::DS62:
      return {140, Clamp(std::int64_t(p.Bar.top) - TH / 2), 23};
    case TMarkMachine::HefterWickelfalz:
      return {165, Clamp(std::int64_t(p.Bar.top) - TH / 2), 23};
    case TMarkMachine::HefterZFalz:
      return {p.Bar.left, Clamp(std::int64_t(p.Bar.top) + TH / 2), 203};
  }
  return {};
}

}  // namespace kesp
