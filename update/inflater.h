#pragma once
// Streaming zlib inflation with an output limit, for the server's packed
// replies.
#include <zlib.h>

#include <functional>
#include <string>

namespace kesp {

class TInflater {
 public:
  // out receives the inflated bytes; more than limit bytes in all is an error.
  TInflater(std::function<void(const char*, long long)> out, long long limit);
  ~TInflater();
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Throws EZlibError on damaged data or when the limit is passed.
  void Feed(const char* data, long long size);
  // True when the stream ended properly.
  bool Finished() const { return fEnded; }
  long long Total() const { return fTotal; }

 private:
  z_stream fZ{};
  std::function<void(const char*, long long)> fOut;
  long long fLimit;
  long long fTotal = 0;
  bool fEnded = false;
};

// Whole-buffer inflation with a limit.
std::string InflateAll(const char* data, long long size, long long limit);

}  // namespace kesp
