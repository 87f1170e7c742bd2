// Fuzz target: drawing the pages of a loaded job (forms, layer forms, texts
// with inline codes, barcodes, pictures, metafiles, charts) at a low
// resolution, with the work limits of drawing in force.
#include <QGuiApplication>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_silent.h"
#include "printjob/druckjob.h"
#include "render/page/pageexport.h"
#include "render/page/renderhooks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(*argc, *argv);  // never destroyed: libFuzzer leaves through exit()
  kesp::InstallRenderHooks();
  kesp::fuzz::InstallSilentIO();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  TDruckJob job;
  job.SetSilentMode(true);
  try {
    job.LoadFromStream(std::make_unique<TMemoryStream>(
                           std::string_view(reinterpret_cast<const char*>(data), size)),
                       false);
  } catch (const EKespError&) {
    // a damaged file: refused with an error of ours; what was read is drawn
  }
  for (int i = 0; i < job.Count() && i < 4; ++i) {
    try {
      RenderPageImage(*job.Pages(i), 12);
    } catch (const EKespError&) {
      // a component that cannot be drawn ends the page with our error
    }
  }
  return 0;
}
