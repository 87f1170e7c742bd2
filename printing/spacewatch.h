#pragma once
// The spool-space watch of a print run: a thread that looks at the free
// space of the folders a print job passes through (the CUPS spool folder
// and the temporary folder) every few seconds, keeps the highest warning
// level seen and renders a status strip that the print dialog shows.
#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/bc_thread.h"

namespace kesp {

// Free space of one folder's file system, in bytes.
struct TDriveSpace {
  std::string folder;
  uint64_t freeToCaller = 0;
  uint64_t total = 0;
  uint64_t totalFree = 0;
};

constexpr uint64_t kSpaceCritical = 20971520;  // below 20 MiB: level 2
constexpr uint64_t kSpaceLow = 209715200;      // below 200 MiB: level 1

// 0 none, 1 low, 2 critical.
int SpaceWarningLevel(uint64_t totalFree);
// statvfs of the folder; false when it cannot be read.
bool ReadDriveSpace(const std::string& folder, TDriveSpace& space);
// The CUPS spool folder (the scheduler's RequestRoot, /var/spool/cups by default).
std::string CupsSpoolFolder();

// The warning shown after a run when the space was critical at any moment.
extern const char* const kSpoolSpaceWarning;

class TDriveControl : public Tbc_Thread {
 public:
  // folders empty: the CUPS spool folder and the temporary folder.
  explicit TDriveControl(std::vector<std::string> folders = {},
                         std::chrono::milliseconds interval = std::chrono::seconds(5),
                         int width = 200);
  ~TDriveControl() override;

  // One look at the folders (the thread does this every interval).
  void Poll();
  // Highest level seen since the start or the last ResetWarning.
  int MaxWarnung() const { return fMaxWarnung.load(); }
  void ResetWarning() { fMaxWarnung = 0; }
  int Runden() const { return fRunden.load(); }
  std::vector<TDriveSpace> DriveList() const;
  // The strip of the last look; false (target untouched) when the strip is
  // being rendered just now (a non-blocking try, as the dialog paints).
  bool TryCopyStrip(QImage& target) const;
  void SetWidth(int width) { fWidth = width; }

 protected:
  void Execute() override;

 private:
  void Render(const TDriveSpace& space, int level);

  std::vector<std::string> fFolders;
  std::chrono::milliseconds fInterval;
  std::atomic<int> fWidth;
  std::atomic<int> fMaxWarnung{0};
  std::atomic<int> fRunden{0};
  mutable std::mutex fLock;
  std::vector<TDriveSpace> fDriveList;
  QImage fStrip;
};

}  // namespace kesp
