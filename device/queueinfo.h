#pragma once
// What a CUPS queue reports about itself.
#include <string>
#include <vector>

namespace kesp {

struct TMediaMargins {
  int width = 0, height = 0;                      // hundredths of a millimetre
  int left = 0, top = 0, right = 0, bottom = 0;   // hundredths of a millimetre
};

struct TQueueInfo {
  std::string name;
  std::string makeAndModel;      // printer-make-and-model
  std::string deviceUri;
  std::string info;              // printer-info
  std::string location;
  int state = 3;                 // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> stateReasons;
  bool accepting = true;
  bool shared = false;
  bool raw = false;              // takes raw printer data (a raw queue)
  bool duplexSupported = false;
  int dpi = 300;                 // printer-resolution-default
  std::string mediaDefault;      // PWG media name
  std::vector<std::string> mediaSources;
  std::vector<TMediaMargins> margins;  // media-col-database
  int copiesDefault = 1;
  std::string sidesDefault;

  // The margins for a paper of w x h (hundredths of a millimetre, either
  // orientation); nullptr when the queue names none.
  const TMediaMargins* MarginsFor(int w, int h) const;
};

// Reads the queue's attributes; false when the scheduler does not know it.
bool ReadQueueInfo(const std::string& queue, TQueueInfo& out);

// make-and-model CUPS gives a queue without driver.
inline constexpr const char* kRawMakeAndModel = "Local Raw Printer";

}  // namespace kesp
