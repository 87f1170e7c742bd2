// libFuzzer target for the metafile player: header, size and playback.
#include <QGuiApplication>

#include "tests/emf/emf_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: libFuzzer leaves through exit(), after Qt's own teardown.
  new QGuiApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesp::emftest::FuzzEmf(data, size);
}
