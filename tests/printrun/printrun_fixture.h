#pragma once
// Print-run tests against a real cupsd: cupsd running and the render
// application made before each test; the printer's spool sink set by a test
// is dropped after it.
#include <gtest/gtest.h>

#include <string>

#include "device/kespprinter.h"
#include "tests/printing/cups_fixture.h"
#include "tests/render/testjobs.h"

namespace kesp::test {

class CupsPrintRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    EnsureRenderApp();
  }
  void TearDown() override { Printer().SetSpoolSink(nullptr); }
};

}  // namespace kesp::test
