// Fuzz target: reading table style records; a record that was read is
// written again and reads back to the same style.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "printjob/streams.h"
#include "tables/tablestyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  TMemoryStream in(std::string_view(reinterpret_cast<const char*>(data), size));
  TTableStyle style;
  try {
    LoadStyleFromStream(style, in);
  } catch (const EKespError&) {
    return 0;  // refused with an error of ours
  }
  if (in.Position() > static_cast<int64_t>(size)) std::abort();
  TTableStyle again;
  StyleFromRecordBytes(again, StyleRecordBytes(style));
  if (!(again == style)) std::abort();
  return 0;
}
