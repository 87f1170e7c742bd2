#pragma once
// The metafile components a job has read, by their stored (compressed)
// bytes. Documents carry the same few signatures and logos as metafiles: a
// record whose stored bytes were read before gives a copy of the metafile
// read then (sharing its bytes, as copies of pictures do) instead of being
// inflated and checked again. Bounded: beyond a few megabytes (stored and
// inflated bytes together) further metafiles are not remembered.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "printjob/graphics.h"

namespace kesp {

class TMetafileIndex {
 public:
  // A copy of the metafile read from these stored bytes, or nullptr; inflated
  // gets the bytes inflating them counted then (0: they were not inflated).
  std::unique_ptr<TMetafile> Find(std::string_view stored, int64_t& inflated) const;
  void Remember(std::string_view stored, const TMetafile& metafile, int64_t inflated);
  void Clear() noexcept;

  static constexpr int64_t kMaxKeptBytes = int64_t(16) << 20;
  static constexpr size_t kMaxPerSize = 8;

 private:
  struct TEntry {
    std::string stored;
    std::shared_ptr<const TMetafile> metafile;
    int64_t inflated = 0;
  };
  std::unordered_multimap<size_t, TEntry> fBySize;
  int64_t fKeptBytes = 0;
};

}  // namespace kesp
