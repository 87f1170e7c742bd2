// Fuzz target: reading print files (container, bodies, pages, components,
// pictures), and writing again what was read.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/userio.h"
#include "printjob/druckjob.h"

namespace {

// Swallows every message; questions take their default.
class SilentIO : public kesp::UserIO {
 public:
  kesp::MsgResult Message(kesp::MsgType, const std::string&, kesp::MsgButtons,
                          kesp::MsgResult defaultAnswer) override {
    return defaultAnswer;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentIO io;
  static bool installed = (kesp::SetUI(&io), true);
  (void)installed;
  using namespace kesp;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TDruckJob job;
  job.SetSilentMode(true);
  bool loaded = false;
  try {
    job.LoadFromStream(std::make_unique<TMemoryStream>(bytes), false);
    loaded = true;
  } catch (const EKespError&) {
    // a damaged file: refused with an error of ours
  }
  // Whatever was read can be written; a complete load reads back the same.
  TMemoryStream out;
  job.SaveToStream(out);
  if (loaded) {
    TDruckJob again;
    again.SetSilentMode(true);
    again.LoadFromStream(std::make_unique<TMemoryStream>(out.View()), false);
    if (again.Count() != job.Count() || again.FormularCount() != job.FormularCount() ||
        again.ConstGraphicList().size() != job.ConstGraphicList().size())
      std::abort();
  }
  return 0;
}
