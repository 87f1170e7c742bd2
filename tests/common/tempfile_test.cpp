/*
 * Checks that MakeTempFile creates two distinct, existing, empty files whose extension is .kesptmp
 * whether or not the argument starts with a dot, and removes them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/tempfile.h"

using namespace kesp;

TEST(MakeTempFile, CreatesDistinctEmptyFilesWithTheExtension) {
  std::string a = MakeTempFile(".kesptmp");
  std::string b = MakeTempFile("kesptmp");
  EXPECT_NE(a, b);
  for (const auto& f : {a, b}) {
    EXPECT_TRUE(std::filesystem::exists(f));
    EXPECT_EQ(std::filesystem::file_size(f), 0u);
    EXPECT_EQ(std::filesystem::path(f).extension(), ".kesptmp");
    std::filesystem::remove(f);
  }
}
