#pragma once
// Recognising the shared pictures of the documents while their print files
// are inflated on worker threads. The documents of a reprint run carry the
// same pictures (the letterhead logo in every one); the job's reader would
// compare each of them with the pictures it holds, on the main thread. Here
// every picture record of an inflated body gets a key that stands for its
// class name and bytes, compared in full with the record first seen with
// that key; the job's picture index then links to the picture it read for
// the key without looking at the bytes again.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "printjob/pictureindex.h"

namespace kesp {

class TPictureKeys {
 public:
  // Keys of the shared picture records of a plain job body, in their order;
  // an empty key where a record is not recognised (small, old form, not
  // well formed, or beyond the bytes kept). Thread-safe.
  std::vector<TPictureKey> OfBody(const uint8_t* body, int64_t size);

  // Records below this size are left to the job's reader.
  static constexpr int64_t kMinBytes = 4096;
  // Bytes of distinct pictures kept for comparing, at most.
  static constexpr int64_t kMaxKeptBytes = int64_t(64) << 20;

 private:
  struct TRecord {
    std::string className;
    std::string bytes;
    // What the job's index holds: a small object of its own, so that the
    // bytes kept here go with this object at the end of the run.
    TPictureKey key = std::make_shared<char>(0);
  };
  TPictureKey KeyOf(std::string_view className, std::string_view bytes);

  std::mutex fMutex;
  std::unordered_multimap<size_t, std::shared_ptr<const TRecord>> fBySize;
  int64_t fKeptBytes = 0;
};

}  // namespace kesp
