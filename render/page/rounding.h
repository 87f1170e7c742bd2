#pragma once
// Round as the drawing code means it: to the nearest integer, halves to the
// even neighbour.
#include <cmath>

namespace kesp {

inline int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace kesp
