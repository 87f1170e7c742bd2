#include "printjob/metafileindex.h"

namespace kesp {

std::unique_ptr<TMetafile> TMetafileIndex::Find(std::string_view stored, int64_t& inflated) const {
  auto [lo, hi] = fBySize.equal_range(stored.size());
  for (auto it = lo; it != hi; ++it) {
    if (it->second.stored != stored) continue;
    inflated = it->second.inflated;
    return std::make_unique<TMetafile>(*it->second.metafile);
  }
  return nullptr;
}

void TMetafileIndex::Remember(std::string_view stored, const TMetafile& metafile, int64_t inflated) {
  // the metafile's bytes stay as long as it is remembered, also when the
  // components that share them are gone
  const int64_t bytes = static_cast<int64_t>(stored.size()) + metafile.DataSize();
  if (bytes > kMaxKeptBytes - fKeptBytes) return;
  if (fBySize.count(stored.size()) >= kMaxPerSize) return;
  fBySize.emplace(stored.size(), TEntry{std::string(stored), std::make_shared<const TMetafile>(metafile), inflated});
  fKeptBytes += bytes;
}

void TMetafileIndex::Clear() noexcept {
  fBySize.clear();
  fKeptBytes = 0;
}

}  // namespace kesp
