#pragma once
// The shared pictures a job has read, by their stored bytes. Documents of a
// reprint run carry the same pictures (the letterhead logo in every one): a
// picture whose class and bytes were read before is not copied again but
// shares the bytes of the first one (a copy of it, as reading would have
// made). The job's picture list comes out as without the index; the
// reorganising later finds the copies by their shared bytes at once.
//
// Pictures are found by their size first; where several held pictures have
// the same size, a strong hash of the bytes (128-bit XXH3) picks the one to
// compare. A picture counts as held only when its bytes compare equal.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "printjob/graphics.h"
#include "printjob/streams.h"

namespace kesp {

class TPictureIndex {
 public:
  // Reads one picture record (as ReadPictureRecord) from s.
  std::unique_ptr<TGraphic> ReadPictureRecord(TStream& s);
  void Clear() { fBySize.clear(); }

 private:
  struct THash128 {
    uint64_t lo = 0, hi = 0;
    bool operator==(const THash128&) const = default;
  };
  struct TEntry {
    std::shared_ptr<const TGraphic> picture;
    mutable bool hashed = false;
    mutable THash128 hash;
    const THash128& Hash() const;
  };
  static THash128 HashOf(std::string_view bytes);
  std::unique_ptr<TGraphic> Find(std::string_view className, std::string_view bytes) const;
  void Remember(const TGraphic& g);

  std::unordered_map<size_t, std::vector<TEntry>> fBySize;
};

}  // namespace kesp
