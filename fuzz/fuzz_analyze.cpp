// Fuzz target: AnalyzePrintFile (bwatool info), container or bare body.
#include <cstdint>
#include <string_view>

#include "common/errors.h"
#include "fuzz/fuzz_silent.h"
#include "printjob/druckjob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  fuzz::InstallSilentIO();
  TMemoryStream s(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    // Only a crash counts: the result is discarded and our own errors are caught, so a refused
    // file ends the run normally.
    const TPrintFileInfo info = AnalyzePrintFile(s);
    (void)info;
  } catch (const EKespError&) {
  }
  return 0;
}
