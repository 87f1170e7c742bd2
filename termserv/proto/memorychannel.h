#pragma once
// A channel over fixed bytes: reads come from the given input, writes are
// kept. For replaying recorded or made-up traffic (fuzzing, tests).
#include <cstring>
#include <string>

#include "termserv/proto/channel.h"

namespace kesp::ts {

class TMemoryChannel : public TVirtualChannel {
 public:
  explicit TMemoryChannel(std::string input) : fIn(std::move(input)) {}
  int64_t Write(const void* data, int64_t count) override {
    if (fClosed) return 0;
    written.append(static_cast<const char*>(data), static_cast<size_t>(count));
    return count;
  }
  int64_t Read(void* buffer, int64_t max, int) override {
    if (fClosed || max <= 0) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(max), fIn.size() - fPos);
    std::memcpy(buffer, fIn.data() + fPos, n);
    fPos += n;
    return static_cast<int64_t>(n);
  }
  void Close() override { fClosed = true; }
  bool Closed() const override { return fClosed || fPos >= fIn.size(); }

  std::string written;

 private:
  std::string fIn;
  size_t fPos = 0;
  bool fClosed = false;
};

}  // namespace kesp::ts
