/*
 * Watches the free disk space of a few folders on a background thread and shows it as a small
 * status image. Poll reads statvfs for each folder, only ever raises the atomic maximum warning
 * level, counts its rounds and renders a strip for the folder with the least free space. It then
 * stores the folder list under fLock. Execute repeats Poll every interval until the thread is
 * terminated. DriveList and TryCopyStrip read the shared state under the same mutex, and the strip
 * reader never blocks.
 */
#include "printing/spacewatch.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <cstdlib>
#include <sys/statvfs.h>

#include <algorithm>

#include "printing/jobfollow.h"

namespace kesp {

const char* const kSpoolSpaceWarning =
    "ACHTUNG:\rUnter Umständen wurde der Druckauftrag nicht vollständig \rgespoolt, da der "
    "verfügbare Festplattenplatz begrenzt war. \r\rPrüfen Sie das Druckergebnis. ";

// Exactly 20 MiB is not below the critical bound and gives 1; 100 MiB gives 1; 300 MiB gives 0.
int SpaceWarningLevel(uint64_t totalFree) {
  if (totalFree < kSpaceCritical) return 2;
  if (totalFree < kSpaceLow) return 1;
  return 0;
}

bool ReadDriveSpace(const std::string& folder, TDriveSpace& space) {
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) return false;
  space.folder = folder;
  // statvfs counts blocks in f_frsize units, with f_bsize as the fallback when that is 0.
  // freeToCaller uses f_bavail, which excludes reserved blocks, and totalFree uses f_bfree.
  const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  space.total = static_cast<uint64_t>(st.f_blocks) * unit;
  space.totalFree = static_cast<uint64_t>(st.f_bfree) * unit;
  space.freeToCaller = static_cast<uint64_t>(st.f_bavail) * unit;
  return true;
}

std::string CupsSpoolFolder() {
  // The scheduler keeps its request files here unless cupsd.conf says otherwise.
  const char* root = std::getenv("KESP_CUPS_SPOOL");
  // A non-empty KESP_CUPS_SPOOL overrides the default folder.
  return root && *root ? root : "/var/spool/cups";
}

TDriveControl::TDriveControl(std::vector<std::string> folders, std::chrono::milliseconds interval,
                             int width)
    : Tbc_Thread("TDriveControl"), fFolders(std::move(folders)), fInterval(interval),
      fWidth(width) {
  if (fFolders.empty()) fFolders = {CupsSpoolFolder(), QDir::tempPath().toStdString()};
}

TDriveControl::~TDriveControl() {
  // Stops and joins the thread first, so Poll cannot run against members that are being destroyed.
  Terminate();
  WaitFor();
}

std::vector<TDriveSpace> TDriveControl::DriveList() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fDriveList;
}

bool TDriveControl::TryCopyStrip(QImage& target) const {
  // Returns false at once while Poll or Render holds the lock. copy() hands out a deep copy.
  std::unique_lock<std::mutex> lock(fLock, std::try_to_lock);
  if (!lock.owns_lock() || fStrip.isNull()) return false;
  target = fStrip.copy();
  return true;
}

void TDriveControl::Poll() {
  std::vector<TDriveSpace> list;
  for (const std::string& f : fFolders) {
    TDriveSpace s;
    if (ReadDriveSpace(f, s)) list.push_back(s);
  }
  // The strip shows the folder with the least free space.
  int level = 0;
  const TDriveSpace* shown = nullptr;
  for (const TDriveSpace& s : list) {
    // The overall level is the maximum over all folders, while the strip uses the level of the
    // shown folder, so the two can differ.
    level = std::max(level, SpaceWarningLevel(s.totalFree));
    if (!shown || s.totalFree < shown->totalFree) shown = &s;
  }
  int seen = fMaxWarnung.load();
  // On failure, compare_exchange_weak reloads seen. The loop ends once our level is stored or
  // another thread has stored one at least as high.
  while (level > seen && !fMaxWarnung.compare_exchange_weak(seen, level)) {
  }
  ++fRunden;
  if (shown) Render(*shown, SpaceWarningLevel(shown->totalFree));
  std::lock_guard<std::mutex> lock(fLock);
  fDriveList = std::move(list);
}

void TDriveControl::Render(const TDriveSpace& s, int level) {
  // The width is never below 80 pixels, so SetWidth(50) still renders 80 wide.
  const int w = std::max(fWidth.load(), 80), h = 30;
  QImage img(w, h, QImage::Format_RGB32);
  const QColor face(240, 240, 240);
  img.fill(level == 2 ? QColor(Qt::red) : level == 1 ? QColor(Qt::yellow) : face);
  {
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(Qt::gray);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(Qt::black);
    const QRect text(3, 2, w - 6, 14);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Festplattenbelegung Spoolsystem"));
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(FormatNumberDE(double(s.totalFree) / 1048576.0, 0)) +
                   QStringLiteral(" MB frei"));
    const QRect bar(3, h - 13, w - 6, 10);
    p.fillRect(bar, level == 2 ? QColor(128, 0, 0) : QColor(Qt::blue));
    if (s.total > 0) {
      // The free part is drawn from the right end in proportion freeToCaller/total. On a 200-pixel
      // strip the bar is 194 wide, and 25% free gives 48 pixels.
      const int freeW = static_cast<int>(bar.width() * (double(s.freeToCaller) / double(s.total)));
      p.fillRect(QRect(bar.right() - freeW + 1, bar.top(), freeW, bar.height()),
                 level == 2 ? QColor(Qt::yellow) : QColor(Qt::magenta));
    }
  }
  std::lock_guard<std::mutex> lock(fLock);
  fStrip = img;
}

void TDriveControl::Execute() {
  while (!Terminated()) {
    try {
      Poll();
      if (!SleepFor(fInterval)) break;
    } catch (...) {
      if (!SleepFor(std::chrono::milliseconds(250))) break;
    }
  }
}

}  // namespace kesp
