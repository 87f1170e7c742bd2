#pragma once
// Random numbers for the demo documents that come out the same on every
// platform: std::mt19937 (its output is fixed by the standard) seeded with
// one number mixed from seed and stream (SplitMix64), with our own
// distributions (the standard library's distributions may differ between
// implementations).
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace kesp {

class TDemoRandom {
 public:
  // One independent stream per (seed, stream), e.g. per document.
  TDemoRandom(uint64_t seed, uint64_t stream)
      : fGen(static_cast<std::mt19937::result_type>(Mix(Mix(seed) ^ stream) >> 32)) {}

  uint32_t Next() { return static_cast<uint32_t>(fGen()); }

  // Uniform in lo..hi (both included; hi >= lo), without modulo bias.
  int Uniform(int lo, int hi) {
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    const uint64_t limit = (uint64_t{1} << 32) / range * range;
    uint64_t x;
    do x = Next();
    while (x >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(x % range));
  }

  // True in percent out of 100 cases.
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  // Index chosen by weights (all >= 0, at least one > 0).
  size_t Weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    int r = Uniform(0, total - 1);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    return weights.size() - 1;
  }

  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[static_cast<size_t>(Uniform(0, int(N) - 1))]; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[static_cast<size_t>(Uniform(0, int(items.size()) - 1))]; }

 private:
  static constexpr uint64_t Mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::mt19937 fGen;
};

}  // namespace kesp
