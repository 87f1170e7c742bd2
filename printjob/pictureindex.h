#pragma once
// The shared pictures a job has read, by their stored bytes. Documents of a
// reprint run carry the same pictures (the letterhead logo in every one): a
// picture whose class and bytes were read before is not copied again but
// shares the bytes of the first one (a copy of it, as reading would have
// made). The job's picture list comes out as without the index; the
// reorganising later finds the copies by their shared bytes at once.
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
  void Clear() { fByBytes.clear(); }
  size_t Size() const { return fByBytes.size(); }

 private:
  // Size and 128-bit XXH3 of the bytes; the bytes are compared on a hit.
  struct TKey {
    uint64_t size = 0, lo = 0, hi = 0;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& k) const { return static_cast<size_t>(k.lo ^ (k.size * 0x9E3779B97F4A7C15ull)); }
  };
  static TKey KeyOf(std::string_view bytes);
  std::unique_ptr<TGraphic> Find(const TKey& key, std::string_view className, std::string_view bytes) const;
  void Remember(const TKey& key, const TGraphic& g);

  std::unordered_map<TKey, std::vector<std::shared_ptr<const TGraphic>>, THash> fByBytes;
};

}  // namespace kesp
