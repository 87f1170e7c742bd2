#pragma once
// Access to scanners through SANE (when the program is built with it).
// Without SANE, or without a scanner, nothing is scanned.
#include <QImage>
#include <string>
#include <vector>

namespace kesp {

class TScanAccess {
 public:
  // Whether the program can scan at all (built with SANE).
  static bool Built();
  // "name (vendor model)" of every scanner found; empty without one.
  static std::vector<std::string> Sources();
  // Scans pages from the device (empty: the first one found). Without
  // quickScan further pages are scanned while the feeder has paper and the
  // operator answers "Weitere Seite scannen?" with Yes. Raises "Nichts
  // gescannt" when no page came; scanner errors with their German text.
  static std::vector<QImage> Scan(const std::string& deviceName, bool quickScan);
  // The scanner access's JPEG conversion (quality 85).
  static std::string ToJpeg(const QImage& image);
};

// The picture converter's JPEG conversion (quality 75).
std::string ConvertToJpeg(const QImage& image);

}  // namespace kesp
