// Writing completely or not at all: the temporary file beside the target,
// its mode, what stays after a failure, a full disk, a writer killed mid-way.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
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

// Lists a folder's names without "." and "..", in readdir order; a folder that cannot be opened
// gives an empty list. The tests compare the list with a single name, so any leftover temporary
// file shows up as an extra entry.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Returns the permission bits plus setuid, setgid and sticky. st is zeroed first, so a stat that
// fails yields 0.
mode_t ModeOf(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st.st_mode & 07777;
}

// tmp is declared before dir, so the temporary folder exists when dir takes its path. Each test
// gets a fresh folder, and QTemporaryDir removes it afterwards.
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
    // Commit replaces the target with the temporary file; after it the folder holds only the
    // target again.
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
                                  // The writer fills the temporary name it is given, so the
                                  // cleanup is checked against a file that really has content.
                                  WriteAll(temp, "partial");
                                  throw EWriteError("broken off");
                                }),
               EWriteError);
  // The writer's exception reaches the caller with its own type, and the checks below show the
  // target and the folder as they were before.
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"job.bwa"});
}

TEST_F(SafeFileTest, ModesTargetsModeForSavesAndPrivateForParking) {
  const std::string saved = dir + "/shared.bwa";
  WriteAll(saved, "old");
  ::chmod(saved.c_str(), 0664);
  // Saving over an existing file carries its mode over: 0664 before the save, 0664 after.
  SafeWriteFile(saved, "new");
  EXPECT_EQ(ModeOf(saved), 0664u);

  const std::string parked = dir + "/parked.bwa";
  // Private creates the new file with 0600 rather than the mode a plain save would give it.
  SafeWriteFile(parked, "customer documents", TSafeFileMode::Private);
  EXPECT_EQ(ModeOf(parked), 0600u);
  // a parking file keeps 0600 when it is written again
  SafeWriteFile(parked, "more", TSafeFileMode::Save);
  // This is the same rule as for the save above: the existing target's mode wins over the Save
  // mode.
  EXPECT_EQ(ModeOf(parked), 0600u);
}

TEST_F(SafeFileTest, ASymbolicLinkAtTheTargetIsReplacedNotFollowed) {
  const std::string victim = dir + "/victim";
  WriteAll(victim, "keep me");
  const std::string target = dir + "/job.bwa";
  // target is a link to victim, so a write that followed the link would overwrite "keep me".
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  SafeWriteFile(target, "job");
  EXPECT_EQ(ReadAll(victim), "keep me");
  EXPECT_EQ(ReadAll(target), "job");
  struct stat st {};
  ::lstat(target.c_str(), &st);
  // lstat looks at the name itself. A regular file here shows that the link was replaced by the
  // new file, not written through.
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
  // The three targets fail in different ways: a parent folder that does not exist, a target that
  // is itself a folder, and a folder under /proc. Each must throw an EKespError whose German text
  // contains the expected words. ADD_FAILURE lets the loop go on to the next case.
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
  // 64 KB fits on the 256 KB disk, so the old file exists before the failing write. 512 KB cannot
  // fit, so the next write must fail on the full disk.
  SafeWriteFile(target, old);
  const std::string big(512 * 1024, 'n');
  try {
    SafeWriteFile(target, big);
    FAIL() << "512 KB fitted on a 256 KB disk";
  } catch (const EWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("nicht genug Speicherplatz"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("bleibt unverändert"), std::string::npos) << e.what();
  }
  // The failed save leaves the old content in place and no temporary file behind.
  EXPECT_EQ(ReadAll(target), old);
  EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"job.bwa"});
}

TEST_F(SafeFileTest, AWriterKilledMidWayLeavesThePreviousFileByteIdentical) {
  const std::string target = dir + "/job.bwa";
  std::string old;
  // The lines add up to 53890 bytes (5000 × 7 fixed characters plus 18890 digits), so a torn
  // replacement would show as a difference.
  for (int i = 0; i < 5000; ++i) old += "Seite " + std::to_string(i) + "\n";
  WriteAll(target, old);
  int ready[2];
  // The pipe lets the parent wait until the child has written its 300000 bytes. The kill therefore
  // lands after the write and before any Commit.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // the child writes half of a new file and waits to be killed
    TSafeFile f(target);
    f.Write(std::string(300000, 'n'));
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    // The child never returns, so neither Commit nor f's destructor runs. SIGKILL ends it with the
    // temporary file left as it is.
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // This confirms the child died from the signal rather than by returning through the test code.
  EXPECT_TRUE(WIFSIGNALED(status));
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(ReadAll(target), old);
}

// A child that opens a temporary file for target, tells its name and either
// is killed (what it leaves behind) or waits until it is killed.
struct ChildWriter {
  // Holds -1 when no child was started or after Kill; it is 0 only inside the child.
  pid_t pid = -1;
  // The child's temporary file name. It stays empty if the pipe could not be made or nothing was
  // read.
  std::string temp;

  explicit ChildWriter(const std::string& target) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      TSafeFile f(target);
      f.Write(std::string(1000, 'n'));
      (void)!::write(ready[1], f.TempName().c_str(), f.TempName().size() + 1);
      for (;;) ::pause();
    }
    // Zeroed, so the name is always NUL-terminated. The loop reads until the terminator the child
    // sends (size()+1 includes it), the end of the stream, or 4095 bytes.
    char buf[4096] = {};
    size_t got = 0;
    while (got < sizeof buf - 1) {
      const ssize_t n = ::read(ready[0], buf + got, sizeof buf - 1 - got);
      if (n <= 0) break;
      got += size_t(n);
      if (std::memchr(buf, 0, got)) break;
    }
    temp = buf;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  // Kills and reaps the child. Resetting pid makes a second call, such as the destructor's after
  // an explicit Kill, do nothing.
  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~ChildWriter() { Kill(); }
};

// Uses lstat, so a link counts as existing even when what it points to is gone.
bool Exists(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// Sets the file's modification time an hour back (without following a link).
void MakeOld(const std::string& name) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // Both the access time and the modification time go back 3600 s from now.
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST_F(SafeFileTest, ALaterWriteRemovesTheLeftoverOfAKilledWriterButNotALiveWritersFile) {
  const std::string target = dir + "/job.bwa";
  WriteAll(target, "old");
  // After Kill the child is gone but its temporary file remains, since SIGKILL gives it no chance
  // to clean up.
  ChildWriter killed(target);
  ASSERT_FALSE(killed.temp.empty());
  killed.Kill();
  ChildWriter live(dir + "/other.bwa");
  ASSERT_FALSE(live.temp.empty());
  ASSERT_TRUE(Exists(killed.temp));

  // a fresh leftover stays (its writer might be in another container, in the middle of its work)
  EXPECT_EQ(RemoveStaleTemporaries(dir), 0);
  // RemoveStaleTemporaries returns how many files it removed. It returns 0 here because a leftover
  // this new is kept.
  EXPECT_TRUE(Exists(killed.temp));

  // Both files are now an hour old, so age alone cannot tell them apart; only whether their writer
  // still runs can.
  MakeOld(killed.temp);
  MakeOld(live.temp);
  // A save into the folder also cleans stale temporaries there: the killed writer's file goes, and
  // the paused live writer's file stays.
  SafeWriteFile(target, "new");
  EXPECT_FALSE(Exists(killed.temp)) << killed.temp;
  EXPECT_TRUE(Exists(live.temp)) << "a running writer's file was removed";
  EXPECT_EQ(ReadAll(target), "new");
  live.Kill();
}

TEST_F(SafeFileTest, StaleCleaningLeavesLinksFoldersAndOtherNamesAlone) {
  // names of a writer that surely no longer runs (pid beyond pid_max, start 1)
  const std::string gone = ".~kesp-999999999-1-abcdefghijkl~";
  const std::string elsewhere = dir + "/elsewhere.txt";
  WriteAll(elsewhere, "not ours to remove");
  // A link, a folder and a file all carry the dead writer's prefix. Only the regular file may be
  // removed, hence the count of 1.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (dir + "/" + gone + "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/" + gone + "folder").c_str(), 0755), 0);
  WriteAll(dir + "/" + gone + "file", "leftover");
  // Old names of the temporary pattern are kept when they carry no writer number, or a number
  // containing a non-digit.
  WriteAll(dir + "/.~kespabcdefghijkl~older", "no writer named");
  WriteAll(dir + "/.~kesp-12x-1-a~odd", "no number");
  for (const char* n : {"link", "folder", "file"}) MakeOld(dir + "/" + gone + n);
  MakeOld(dir + "/.~kespabcdefghijkl~older");
  MakeOld(dir + "/.~kesp-12x-1-a~odd");

  EXPECT_EQ(RemoveStaleTemporaries(dir), 1);
  EXPECT_FALSE(Exists(dir + "/" + gone + "file"));
  EXPECT_TRUE(Exists(dir + "/" + gone + "link"));
  EXPECT_EQ(ReadAll(elsewhere), "not ours to remove");
  EXPECT_TRUE(Exists(dir + "/" + gone + "folder"));
  EXPECT_TRUE(Exists(dir + "/.~kespabcdefghijkl~older"));
  EXPECT_TRUE(Exists(dir + "/.~kesp-12x-1-a~odd"));
  // A folder that does not exist removes nothing and does not throw.
  EXPECT_EQ(RemoveStaleTemporaries(dir + "/gibtsnicht"), 0);
}

}  // namespace
