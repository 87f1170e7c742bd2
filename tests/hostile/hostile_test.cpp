// Hostile print files, one per work limit, through the real programs:
// loading (bwatool info), drawing (bwatool render), PDF export (bwatool pdf)
// and the viewer (hostile_view). Each program is a child process; it must
// end on its own within seconds, not crash, stay within a memory bound (its
// own peak resident size, from wait4) and either succeed or say in German
// what it refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/hostile/hostile_files.h"


extern char** environ;

namespace {

namespace fs = std::filesystem;

// Peak resident size a run may reach (the programs themselves with Qt take
// about 60-120 MB; the unbounded cases took gigabytes).
constexpr long kMaxPeakKB = 700 * 1024;
constexpr int kTimeoutSeconds = 60;  // a generous bound on a loaded machine; runs take seconds

struct ProgramRun {
  bool finished = false;  // ended on its own before the time-out
  bool signalled = false;
  int signal = 0;
  int code = -1;
  long peakKB = 0;
  double seconds = 0;
  std::string out, err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const fs::path& dir) {
  ProgramRun r;
  const fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t w = wait4(pid, &status, WNOHANG, &usage);
    if (w == pid) {
      r.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kTimeoutSeconds)) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKB = usage.ru_maxrss;
  if (WIFSIGNALED(status)) {
    r.signalled = true;
    r.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    r.code = WEXITSTATUS(status);
  }
  r.out = ReadFile(outFile);
  r.err = ReadFile(errFile);
  return r;
}

// A message of ours: German words of the error texts.
bool SaysWhy(const std::string& text) {
  for (const char* word : {"Datei", "Fehler", "zu ", "nicht", "ungültig", "beschädigt"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

class HostileFiles : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesp_hostile_" + std::to_string(getpid()) + "_" + Stem());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Written by a child process: building the files takes memory that this
    // process would hand down to the programs it starts (their peak resident
    // size starts at the one of the process that spawned them).
    file_ = dir_ / GetParam();
    const ProgramRun make = RunProgram({HOSTILE_MAKE_PATH, dir_.string(), GetParam()}, dir_);
    ASSERT_EQ(make.code, 0) << make.err;
    ASSERT_TRUE(fs::exists(file_));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Stem() const { return fs::path(GetParam()).stem().string(); }

  // Runs one program and checks the common conditions.
  ProgramRun Check(const std::vector<std::string>& argv, const char* what) {
    const ProgramRun r = RunProgram(argv, dir_);
    std::printf("[%s %s] %.1f s, %ld MB, Code %d\n", Stem().c_str(), what, r.seconds, r.peakKB / 1024, r.code);
    if (!r.err.empty()) std::printf("  stderr: %.300s\n", r.err.c_str());
    EXPECT_TRUE(r.finished) << what << " did not end within " << kTimeoutSeconds << " s";
    EXPECT_FALSE(r.signalled) << what << " crashed (signal " << r.signal << ")\n" << r.err;
    EXPECT_LT(r.peakKB, kMaxPeakKB) << what << " used " << r.peakKB / 1024 << " MB";
    if (r.finished && !r.signalled && r.code != 0)
      EXPECT_TRUE(SaysWhy(r.err + r.out)) << what << " failed without a message of ours:\n" << r.err;
    return r;
  }

  fs::path dir_, file_;
};

TEST_P(HostileFiles, LoadRenderExportAndViewEndSoonWithinBoundedMemory) {
  Check({BWATOOL_PATH, "info", file_.string()}, "info");
  const ProgramRun render = Check({BWATOOL_PATH, "render", file_.string(), "-o", (dir_ / "page.png").string()}, "render");
  if (render.code == 0) EXPECT_TRUE(fs::exists(dir_ / "page.png"));
  const ProgramRun pdf = Check({BWATOOL_PATH, "pdf", file_.string(), "-o", (dir_ / "job.pdf").string()}, "pdf");
  if (pdf.code == 0) EXPECT_GT(fs::file_size(dir_ / "job.pdf"), 0u);
  const ProgramRun view = Check({HOSTILE_VIEW_PATH, file_.string()}, "viewer");
  EXPECT_NE(view.out.find("Gezeichnet: ja"), std::string::npos) << view.out;
  // The user-interface thread got the model back from the render worker soon
  // (the worker's grace period plus the way to its next check of the stop flag).
  const auto at = view.out.find("Wartezeit: ");
  ASSERT_NE(at, std::string::npos) << view.out;
  EXPECT_LT(std::stol(view.out.substr(at + 11)), 1000) << view.out;
}

INSTANTIATE_TEST_SUITE_P(Limits, HostileFiles, ::testing::ValuesIn(kesp::hostile::HostileNames()),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

}  // namespace
