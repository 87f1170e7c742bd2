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
//
// A reader that inflated the body elsewhere may have recognised a record's
// bytes already (the reprint loader does so on its worker threads): it hands
// in a key that stands for exactly those class name and bytes. The first
// record with a key is read as above; later records with the same key get
// the picture read then without their bytes being looked at again.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "printjob/graphics.h"
#include "printjob/streams.h"

namespace kesp {

// Stands for one class name and picture bytes; whoever hands keys in makes
// sure that equal keys mean equal records. Held as long as the index uses it.
using TPictureKey = std::shared_ptr<const void>;

class TPictureIndex {
 public:
  // Reads one picture record (as ReadPictureRecord) from s. With a key
  // known from an earlier record, s is left where it is (the caller moves
  // on to the record's end offset).
  std::unique_ptr<TGraphic> ReadPictureRecord(TStream& s, const TPictureKey& key = {});
  void Clear() {
    fBySize.clear();
    fByKey.clear();
  }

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
  std::unique_ptr<TGraphic> ReadRecord(TStream& s);
  static THash128 HashOf(std::string_view bytes);
  std::unique_ptr<TGraphic> Find(std::string_view className, std::string_view bytes) const;
  void Remember(const TGraphic& g);

  std::unordered_map<size_t, std::vector<TEntry>> fBySize;
  struct TKeyed {
    TPictureKey key;  // keeps the key's address from being reused
    std::shared_ptr<const TGraphic> picture;
  };
  std::unordered_map<const void*, TKeyed> fByKey;
};

}  // namespace kesp
