#pragma once
// Values the print module shares process-wide: the version of the body being
// read, the current page margins and the pause while pages are written or built.
#include "printjob/types.h"

namespace kesp {

// The highest body version this reader knows and the writer writes.
constexpr int MaxFileVersion = 19;

// Version of the body being read; component readers consult it.
int LoadFileVersion();
void SetLoadFileVersion(int version);

// Sets a version for a scope and restores the previous one afterwards.
class TLoadFileVersionScope {
 public:
  explicit TLoadFileVersionScope(int version) : fOld(LoadFileVersion()) { SetLoadFileVersion(version); }
  ~TLoadFileVersionScope() { SetLoadFileVersion(fOld); }
  TLoadFileVersionScope(const TLoadFileVersionScope&) = delete;
  TLoadFileVersionScope& operator=(const TLoadFileVersionScope&) = delete;

 private:
  int fOld;
};

// The current margins (left, top, right, bottom), shared by all jobs.
constexpr TRect kDefaultRandRect{250, 100, 250, 300};
TRect CurrentRandRect();
void SetCurrentRandRect(const TRect& r);

// Pause if due; called at the start of every page record written and every
// page created. In a remote session: 7 ms once 16 ms have passed since the
// last pause; otherwise 5 ms once more than 200 ms have passed.
void PageThrottle();

}  // namespace kesp
