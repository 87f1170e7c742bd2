#pragma once
// A reader for the PCL raster streams our writer produces, so tests can check
// pages, sizes, pixels and the verbatim bytes in front of each page.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace kesp::test {

struct TPclPage {
  std::string before;       // bytes between the previous page and this page's commands
  int pageSizeCode = -1;    // ESC&l#A, −1 when absent
  int orientation = -1;     // ESC&l#O
  int dpi = 0;              // ESC*t#R
  int width = 0;            // ESC*r#S, pixels
  int height = 0;           // ESC*r#T, rows
  std::vector<std::vector<uint8_t>> rows;  // decoded 1-bit rows (set bit = black)
  int blackPixels = 0;
  bool Black(int x, int y) const;
  QImage ToImage() const;   // Format_Mono, black = 1
};

struct TPclJob {
  bool uel = false;
  bool reset = false;
  int duplex = -1;
  int dpi = 0;
  std::vector<TPclPage> pages;
  bool endReset = false;    // ESC E at the end
};

// Decodes data; false with a reason in *error for anything unexpected.
bool DecodePcl(const std::string& data, TPclJob& job, std::string* error);

// What a printer has in force where a page's raster starts (ESC*r#A), read
// command by command over the whole stream: the last paper source (ESC&l#H),
// page size (ESC&l#A) and orientation (ESC&l#O) since the last reset (ESC E);
// -1 for none.
struct TPclPageState {
  int paperSource = -1;
  int pageSize = -1;
  int orientation = -1;
};
// false with a reason in *error when the stream cannot be read.
bool ScanPclPageStates(const std::string& data, std::vector<TPclPageState>& pages,
                       std::string* error);

// Decoders of the row compressions, for encoding round trips.
std::vector<uint8_t> UnpackBits(const std::vector<uint8_t>& data, size_t width);
std::vector<uint8_t> UndeltaRow(const std::vector<uint8_t>& data, const std::vector<uint8_t>& seed);

}  // namespace kesp::test
