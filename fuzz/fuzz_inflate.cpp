// Fuzz target: inflating stored bodies above 300 KB (into a temporary file)
// and picture records (in memory, bounded), with the per-file inflate
// budget in force.
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/worklimits.h"
#include "fuzz/fuzz_silent.h"
#include "printjob/zstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  fuzz::InstallSilentIO();
  // The input is the zlib stream; zeros after it make the stored body
  // larger than kInflateToFileAbove (inflating stops at the stream's end).
  std::string stored(reinterpret_cast<const char*>(data), size);
  const bool large = size > 0 && (data[size - 1] & 1);
  if (large && stored.size() <= size_t(kInflateToFileAbove)) stored.resize(size_t(kInflateToFileAbove) + 1, '\0');
  TLoadWork work;
  try {
    TMemoryStream s(stored);
    if (large) {
      auto inflated = DecompressStreamInPlace(s);
      if (inflated) inflated->Size();
    } else {
      DecompressStreamInPlace(s, limits::kMaxInflatedPicture, limits::kTextInflatedPicture);
    }
  } catch (const EKespError&) {
    // broken off, damaged or too large: our error
  }
  return 0;
}
