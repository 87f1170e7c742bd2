#pragma once
#include <cstdint>

namespace kesp {

// A rectangle by its edges (also used for the four margins: left, top, right, bottom).
struct TRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TRect&) const = default;
};

}  // namespace kesp
