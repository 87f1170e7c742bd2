// The layering of the source folders: a folder includes only itself and the
// folders below it (the order is the "Layers" line of docs/architecture.md),
// and the build has no optional parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = KESP_SOURCE_DIR;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folders from the bottom layer up, as docs/architecture.md names them.
std::vector<std::string> Layers() {
  // The Layers line is the one after a line starting "Layers (bottom first"; its words between the
  // first and last backtick are the folders, so `a b c` gives {a, b, c}.
  std::istringstream doc(ReadFile(kRoot / "docs" / "architecture.md"));
  std::string line;
  bool next = false;
  while (std::getline(doc, line)) {
    if (next) {
      std::vector<std::string> out;
      std::istringstream words(line.substr(line.find('`') + 1, line.rfind('`') - line.find('`') - 1));
      for (std::string w; words >> w;) out.push_back(w);
      return out;
    }
    next = line.rfind("Layers (bottom first", 0) == 0;
  }
  // Without that heading the list is empty, which both tests turn into a failed assertion.
  return {};
}

bool IsSource(const fs::path& p) {
  const auto e = p.extension();
  return e == ".cpp" || e == ".h" || e == ".c";
}

TEST(Architecture, EveryFolderWithSourcesHasALayer) {
  const auto layers = Layers();
  // Requiring at least ten layers also catches a missing or misparsed line.
  ASSERT_GE(layers.size(), 10u) << "no Layers line in docs/architecture.md";
  for (const auto& entry : fs::directory_iterator(kRoot)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    // Top-level folders that are hidden, build outputs, tests, benchmarks, fuzzers, scripts or
    // docs need no layer.
    if (name.starts_with('.') || name.starts_with("build") || name == "tests" || name == "bench" ||
        name == "fuzz" || name == "scripts" || name == "docs")
      continue;
    bool hasSources = false;
    // A folder needs a layer only if some file at any depth below it has a .cpp, .h or .c
    // extension.
    for (const auto& f : fs::recursive_directory_iterator(entry.path()))
      if (f.is_regular_file() && IsSource(f.path())) { hasSources = true; break; }
    if (!hasSources) continue;
    EXPECT_NE(std::find(layers.begin(), layers.end(), name), layers.end())
        << name << "/ has sources but no place in the layers of docs/architecture.md";
  }
}

TEST(Architecture, NoFolderIncludesOneAboveIt) {
  const auto layers = Layers();
  ASSERT_FALSE(layers.empty());
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < layers.size(); ++i) rank[layers[i]] = i;
  // Captures the first path part of a quoted include, so "termserv/xrdpchannel.h" yields termserv;
  // angle-bracket includes never match.
  const std::regex include(R"(^\s*#\s*include\s*"([A-Za-z0-9_\-]+)/)");
  size_t checked = 0;
  for (const auto& layer : layers) {
    ASSERT_TRUE(fs::is_directory(kRoot / layer)) << layer;
    for (const auto& f : fs::recursive_directory_iterator(kRoot / layer)) {
      if (!f.is_regular_file() || !IsSource(f.path())) continue;
      std::istringstream text(ReadFile(f.path()));
      std::string line;
      for (int n = 1; std::getline(text, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const auto it = rank.find(m[1].str());
        if (it == rank.end()) continue;  // a library's own folder layout (<QtCore/...>, "proto/...")
        ++checked;
        // Ranks follow the layers' order: with layers a b c, a file in b may include a/ or b/ but
        // not c/.
        EXPECT_LE(it->second, rank[layer])
            << fs::relative(f.path(), kRoot).string() << ":" << n << " includes " << m[1].str()
            << "/, which lies above " << layer << "/";
      }
    }
  }
  // More than 500 checked includes shows that the regex and the layer list actually matched
  // something.
  EXPECT_GT(checked, 500u);
}

TEST(Architecture, TheBuildHasNoOptionalParts) {
  // Flags if(EXISTS ...), if(TARGET ...) and their NOT forms in any letter case, which would make
  // parts of the build depend on what is present.
  const std::regex guard(R"(\bif\s*\(\s*(NOT\s+)?(EXISTS|TARGET)\b)", std::regex::icase);
  for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
    const auto& f = *it;
    const std::string rel = fs::relative(f.path(), kRoot).string();
    if (f.is_directory() && (rel.starts_with("build") || rel.starts_with("."))) {
      // disable_recursion_pending skips the whole build or hidden tree rather than only this
      // entry.
      it.disable_recursion_pending();
      continue;
    }
    if (!f.is_regular_file() || f.path().filename() != "CMakeLists.txt") continue;
    std::istringstream text(ReadFile(f.path()));
    std::string line;
    for (int n = 1; std::getline(text, line); ++n)
      EXPECT_FALSE(std::regex_search(line, guard)) << rel << ":" << n << ": " << line;
  }
}

TEST(Architecture, OneLibraryPerFolder) {
  const std::regex library(R"(^\s*add_library\s*\()");
  int folders = 0;
  for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
    const auto& f = *it;
    const std::string rel = fs::relative(f.path(), kRoot).string();
    if (f.is_directory() && (rel.starts_with("build") || rel.starts_with(".") || rel == "tests" ||
                             rel == "bench" || rel == "fuzz")) {
      it.disable_recursion_pending();
      continue;
    }
    // The root CMakeLists.txt is exempt; every other one may declare at most one add_library.
    if (!f.is_regular_file() || f.path().filename() != "CMakeLists.txt" || rel == "CMakeLists.txt") continue;
    std::istringstream text(ReadFile(f.path()));
    int libraries = 0;
    for (std::string line; std::getline(text, line);)
      if (std::regex_search(line, library)) ++libraries;
    ++folders;
    EXPECT_LE(libraries, 1) << rel << " builds " << libraries << " libraries";
  }
  // More than 15 checked files shows the walk reached the source folders.
  EXPECT_GT(folders, 15);
}

}  // namespace
