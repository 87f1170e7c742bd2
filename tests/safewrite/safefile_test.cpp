// Writing completely or not at all: the temporary file beside the target,
// its mode, what stays after a failure, a full disk, a writer killed mid-way.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/safefile.h"
#include "tests/safewrite/tmpfs_fixture.h"

using namespace kesp;
using namespace kesp::test;

namespace {

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

mode_t ModeOf(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st.st_mode & 07777;
}

class SafeFileTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  std::string dir = tmp.path().toStdString();
};

TEST_F(SafeFileTest, ReplacesTheTargetOnlyOnCommitAndLeavesNoTemporaryFile) {
  const std::string target = dir + "/job.bwa";
  WriteAll(target, "old");
  {
    TSafeFile f(target);
    f.Write(std::string("new content"));
    EXPECT_EQ(ReadAll(target), "old");  // not yet
    EXPECT_EQ(Entries(dir).size(), 2u);  // the target and the hidden temporary file
    f.Commit();
  }
  EXPECT_EQ(ReadAll(target), "new content");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"job.bwa"});
}

TEST_F(SafeFileTest, WithoutCommitTheOldFileStaysAndTheTemporaryOneGoes) {
  const std::string target = dir + "/job.bwa";
  WriteAll(target, "old");
  {
    TSafeFile f(target);
    f.Write(std::string("half"));
  }
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"job.bwa"});
  // an error from a writer of SafeWriteFileVia the same
  EXPECT_THROW(SafeWriteFileVia(target,
                                [](const std::string& temp) {
                                  WriteAll(temp, "partial");
                                  throw EWriteError("broken off");
                                }),
               EWriteError);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"job.bwa"});
}

TEST_F(SafeFileTest, ModesTargetsModeForSavesAndPrivateForParking) {
  const std::string saved = dir + "/shared.bwa";
  WriteAll(saved, "old");
  ::chmod(saved.c_str(), 0664);
  SafeWriteFile(saved, "new");
  EXPECT_EQ(ModeOf(saved), 0664u);

  const std::string parked = dir + "/parked.bwa";
  SafeWriteFile(parked, "customer documents", TSafeFileMode::Private);
  EXPECT_EQ(ModeOf(parked), 0600u);
  // a parking file keeps 0600 when it is written again
  SafeWriteFile(parked, "more", TSafeFileMode::Save);
  EXPECT_EQ(ModeOf(parked), 0600u);
}

TEST_F(SafeFileTest, ASymbolicLinkAtTheTargetIsReplacedNotFollowed) {
  const std::string victim = dir + "/victim";
  WriteAll(victim, "keep me");
  const std::string target = dir + "/job.bwa";
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  SafeWriteFile(target, "job");
  EXPECT_EQ(ReadAll(victim), "keep me");
  EXPECT_EQ(ReadAll(target), "job");
  struct stat st {};
  ::lstat(target.c_str(), &st);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(SafeFileTest, AFolderThatCannotTakeTheFileGivesAGermanErrorAndNoFile) {
  struct Case {
    std::string target;
    const char* text;
  } cases[] = {
      {dir + "/missing/job.bwa", "kann nicht geschrieben werden"},
      {dir, "Ist ein Verzeichnis"},
      {"/proc/job.bwa", "kann nicht geschrieben werden"},
  };
  for (const Case& c : cases) {
    try {
      SafeWriteFile(c.target, "x");
      ADD_FAILURE() << c.target << " was written";
    } catch (const EKespError& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

TEST_F(SafeFileTest, AFullDiskGivesTheGermanMessageAndKeepsTheOldFile) {
  SmallDisk disk(256);
  KESP_NEED_SMALL_DISK(disk);
  const std::string target = disk.Path() + "/job.bwa";
  const std::string old(64 * 1024, 'o');
  SafeWriteFile(target, old);
  const std::string big(512 * 1024, 'n');
  try {
    SafeWriteFile(target, big);
    FAIL() << "512 KB fitted on a 256 KB disk";
  } catch (const EWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("nicht genug Speicherplatz"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("bleibt unverändert"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadAll(target), old);
  EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"job.bwa"});
}

TEST_F(SafeFileTest, AWriterKilledMidWayLeavesThePreviousFileByteIdentical) {
  const std::string target = dir + "/job.bwa";
  std::string old;
  for (int i = 0; i < 5000; ++i) old += "Seite " + std::to_string(i) + "\n";
  WriteAll(target, old);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // the child writes half of a new file and waits to be killed
    TSafeFile f(target);
    f.Write(std::string(300000, 'n'));
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(ReadAll(target), old);
}

}  // namespace
