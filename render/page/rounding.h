#pragma once
// Round as the drawing code means it: to the nearest integer, halves to the
// even neighbour.
#include <cmath>

namespace kesp {

inline int Round(double v) {
  if (!(v > -2147483648.0)) return std::isnan(v) ? 0 : -2147483647 - 1;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<int>(std::nearbyint(v));
}

// Sums of stored coordinates and sizes, kept within the Integer range.
inline int Sum(long long a, long long b, long long c = 0) {
  const long long v = a + b + c;
  return v > 2147483647LL ? 2147483647 : v < -2147483648LL ? -2147483647 - 1 : static_cast<int>(v);
}

}  // namespace kesp
