#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

namespace kesp {

// A rectangle by its edges (also used for the four margins: left, top, right, bottom).
struct TRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TRect&) const = default;
};

// Sums of stored values (sizes, margins) kept within the Integer range.
constexpr int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace kesp
