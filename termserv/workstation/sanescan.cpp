// The SANE scanner of the workstation add-on: the first device SANE finds
// scans one page, which goes into the set as a JFIF picture.
#include <sane/sane.h>

#include <vector>

#include "termserv/workstation/scan.h"

namespace kesp::ts {

namespace {

// Converts one SANE frame to 8-bit grey or RGB; false for frames we do not read.
bool ToPixels(const SANE_Parameters& p, const std::vector<unsigned char>& raw, std::vector<unsigned char>& out,
              int& width, int& height, int& channels) {
  // Frames whose line or pixel counts are not positive are rejected before those counts are used
  // as divisor and width.
  if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0) return false;
  channels = p.format == SANE_FRAME_RGB ? 3 : p.format == SANE_FRAME_GRAY ? 1 : 0;
  if (!channels) return false;
  width = p.pixels_per_line;
  // Only whole lines count: 1250 bytes at 300 bytes per line give 4 rows, and the last 50 bytes
  // are dropped.
  height = static_cast<int>(raw.size() / static_cast<size_t>(p.bytes_per_line));
  if (height <= 0) return false;
  out.assign(static_cast<size_t>(width) * height * channels, 0);
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = raw.data() + static_cast<size_t>(y) * p.bytes_per_line;
    // x runs over samples, not pixels: an RGB row 100 pixels wide has 300 of them, each written to
    // its own output byte.
    for (int x = 0; x < width * channels; ++x) {
      unsigned char v = 0;
      // Sample x is byte x at depth 8, byte 2x+1 at depth 16, and bit 7 - x%8 of byte x/8 at depth
      // 1, so x = 10 reads bit 5 of byte 1; any other depth rejects the frame.
      if (p.depth == 8) v = line[x];
      else if (p.depth == 16) v = line[2 * x + 1];  // high byte (little-endian host)
      else if (p.depth == 1) v = (line[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 = black
      else return false;
      out[static_cast<size_t>(y) * width * channels + x] = v;
    }
  }
  return true;
}

class TSaneScanSource : public TScanSource {
 public:
  std::vector<TScanImage> Scan(std::string& message) override {
    std::vector<TScanImage> out;
    SANE_Int version = 0;
    // Once sane_init has succeeded, every path ends in sane_exit; a failed init returns at once
    // with the message set.
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
      message = "Nichts gescannt";
      return out;
    }
    const SANE_Device** devices = nullptr;
    // Only the first listed device is opened; no device or a failed listing leaves the result
    // empty and sets the message.
    if (sane_get_devices(&devices, SANE_TRUE) == SANE_STATUS_GOOD && devices && devices[0]) {
      SANE_Handle h = nullptr;
      if (sane_open(devices[0]->name, &h) == SANE_STATUS_GOOD) {
        if (sane_start(h) == SANE_STATUS_GOOD) {
          SANE_Parameters p{};
          std::vector<unsigned char> raw;
          if (sane_get_parameters(h, &p) == SANE_STATUS_GOOD) {
            unsigned char buf[32768];
            SANE_Int n = 0;
            SANE_Status st;
            const size_t limit = size_t{512} << 20;  // one page, bounded
            // Reading stops at end of data, at any other status, or once 512 MiB are held; each
            // call appends at most 32 KiB.
            while ((st = sane_read(h, buf, sizeof buf, &n)) == SANE_STATUS_GOOD && raw.size() < limit)
              raw.insert(raw.end(), buf, buf + n);
            std::vector<unsigned char> px;
            int w = 0, hgt = 0, ch = 0;
            // GOOD as well as EOF is accepted, so a read cut off at the size limit still yields a
            // picture.
            if ((st == SANE_STATUS_EOF || st == SANE_STATUS_GOOD) && ToPixels(p, raw, px, w, hgt, ch))
              out.push_back({"Scan 1", EncodeJpeg(px.data(), w, hgt, ch)});
          }
        }
        // sane_cancel runs whether or not sane_start succeeded, before the handle is closed.
        sane_cancel(h);
        sane_close(h);
      }
    }
    sane_exit();
    if (out.empty()) message = "Nichts gescannt";
    return out;
  }
};

}  // namespace

std::unique_ptr<TScanSource> MakeSaneScanSource() { return std::make_unique<TSaneScanSource>(); }

}  // namespace kesp::ts
