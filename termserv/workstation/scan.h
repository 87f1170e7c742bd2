#pragma once
// Scanners of the workstation add-on: SANE (when the add-on is built with
// it) and, for development and tests, a folder whose files stand for the
// scanned pages (an empty file gives an entry without image).
#include <memory>
#include <string>
#include <vector>

#include "termserv/proto/imageset.h"

namespace kesp::ts {

class TScanSource {
 public:
  virtual ~TScanSource() = default;
  // Scans; an empty result means nothing was scanned (message says why).
  virtual std::vector<TScanImage> Scan(std::string& message) = 0;
};

std::unique_ptr<TScanSource> MakeFolderScanSource(const std::string& folder);
// nullptr when the add-on is built without SANE.
std::unique_ptr<TScanSource> MakeSaneScanSource();

// 8-bit grey (channels 1) or RGB (channels 3) pixels as a JFIF picture.
std::string EncodeJpeg(const unsigned char* pixels, int width, int height, int channels, int quality = 85);

}  // namespace kesp::ts
