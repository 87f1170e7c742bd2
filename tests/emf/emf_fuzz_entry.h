#pragma once
// One fuzzing step for metafiles: header reading, size and playback of
// arbitrary bytes into a small image. Used by the libFuzzer target and by
// the robustness tests.
#include <cstddef>
#include <cstdint>

namespace kesp::emftest {

int FuzzEmf(const uint8_t* data, size_t size);

}  // namespace kesp::emftest
