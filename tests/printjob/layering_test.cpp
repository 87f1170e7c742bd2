// The job model never talks to the operator: its sources do not include the
// message interface (what it has to say goes out as notes, jobnotes.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "printjob/jobnotes.h"

namespace {

using kesp::TJobNotes;

TEST(Layering, TheModelDoesNotIncludeTheMessageInterface) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(KESP_SOURCE_DIR) / "printjob";
  int files = 0;
  // the model's own files
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("common/userio.h"), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 20);
}

TEST(JobNotes, TheInnermostCollectorGetsTheNotes) {
  TJobNotes outer;
  std::vector<std::string> live;
  {
    TJobNotes inner([&](const kesp::TJobNote& n) { live.push_back(n.text); });
    kesp::AddJobNote(kesp::TJobNoteKind::Warning, "eins");
    EXPECT_EQ(inner.Texts(), std::vector<std::string>{"eins"});
    EXPECT_FALSE(inner.HasErrors());
  }
  kesp::AddJobNote(kesp::TJobNoteKind::Error, "zwei");
  EXPECT_EQ(outer.Texts(), std::vector<std::string>{"zwei"});
  EXPECT_TRUE(outer.HasErrors());
  EXPECT_EQ(live, std::vector<std::string>{"eins"});

  // one that ends out of order leaves the others collecting
  auto a = std::make_unique<TJobNotes>();
  auto b = std::make_unique<TJobNotes>();
  a.reset();
  kesp::AddJobNote(kesp::TJobNoteKind::Warning, "drei");
  EXPECT_EQ(b->Texts(), std::vector<std::string>{"drei"});
  b.reset();
  kesp::AddJobNote(kesp::TJobNoteKind::Warning, "vier");
  EXPECT_EQ(outer.Texts(), (std::vector<std::string>{"zwei", "vier"}));
}

TEST(JobNotes, WithoutACollectorTheProgramsHandlerGetsThem) {
  std::vector<std::string> seen;
  auto previous = kesp::SetDefaultJobNoteHandler([&](const kesp::TJobNote& n) { seen.push_back(n.text); });
  kesp::AddJobNote(kesp::TJobNoteKind::Error, "ohne Sammler");
  kesp::SetDefaultJobNoteHandler(previous);
  EXPECT_EQ(seen, std::vector<std::string>{"ohne Sammler"});
}

}  // namespace
