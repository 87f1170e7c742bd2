/*
 * Reads picture records through two lookups: a key map that returns a clone of the picture first
 * read under that key, and size buckets whose entries must match class name and full bytes. A
 * lazily computed XXH3 hash narrows buckets holding several pictures. Misses are parsed normally
 * and remembered.
 */
#include "printjob/pictureindex.h"

#include <xxhash.h>

namespace kesp {

TPictureIndex::THash128 TPictureIndex::HashOf(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64};
}

const TPictureIndex::THash128& TPictureIndex::TEntry::Hash() const {
  // Computed on first use only, since single-entry buckets never need it; mutable lets the const
  // Find fill it.
  if (!hashed) {
    hash = HashOf(picture->Data());
    hashed = true;
  }
  return hash;
}

std::unique_ptr<TGraphic> TPictureIndex::Find(std::string_view className, std::string_view bytes) const {
  auto it = fBySize.find(bytes.size());
  if (it == fBySize.end()) return nullptr;
  const std::vector<TEntry>& held = it->second;
  const auto same = [&](const TEntry& e) {
    return className == e.picture->ClassName() && std::string_view(e.picture->Data()) == bytes;
  };
  // One candidate of that size: compare it directly and skip hashing the bytes.
  if (held.size() == 1) return same(held[0]) ? held[0].picture->Clone() : nullptr;
  const THash128 h = HashOf(bytes);
  for (const TEntry& e : held)
    if (e.Hash() == h && same(e)) return e.picture->Clone();
  return nullptr;
}

void TPictureIndex::Remember(const TGraphic& g) {
  fBySize[g.Data().size()].push_back({std::shared_ptr<const TGraphic>(g.Clone())});
}

std::unique_ptr<TGraphic> TPictureIndex::ReadPictureRecord(TStream& s, const TPictureKey& key) {
  if (!key) return ReadRecord(s);
  if (auto it = fByKey.find(key.get()); it != fByKey.end()) return it->second.picture->Clone();
  auto g = ReadRecord(s);
  // Empty pictures are not stored under the key, so a later record with the same key is read
  // again.
  if (g && !g->Empty()) fByKey.emplace(key.get(), TKeyed{key, std::shared_ptr<const TGraphic>(g->Clone())});
  return g;
}

std::unique_ptr<TGraphic> TPictureIndex::ReadRecord(TStream& s) {
  // A named record held in memory: class name and bytes are looked at where
  // they are, so a picture read before costs no copy.
  const int64_t pos = s.Position();
  // The fast path needs a memory stream with at least 8 bytes left that does not start with 'BM';
  // otherwise the plain read at the end is used.
  if (const uint8_t* mem = s.Memory(); mem && s.Remaining() >= 8 && !(mem[pos] == 'B' && mem[pos + 1] == 'M')) {
    const int32_t nameLen = s.ReadI32();
    if (nameLen > 0 && nameLen <= 64 && s.Remaining() >= int64_t(nameLen) + 4) {
      const std::string_view name(reinterpret_cast<const char*>(mem + pos + 4), static_cast<size_t>(nameLen));
      s.SetPosition(pos + 4 + nameLen);
      const int32_t size = s.ReadI32();
      if (size > 0 && s.Remaining() >= size) {
        const std::string_view bytes(reinterpret_cast<const char*>(mem + s.Position()), static_cast<size_t>(size));
        if (auto g = Find(name, bytes)) {
          s.SetPosition(s.Position() + size);
          return g;
        }
        // Miss: rewind and parse the whole record, remembering it only if its class matches the
        // name peeked above.
        s.SetPosition(pos);
        auto g = kesp::ReadPictureRecord(s);
        if (g && g->ClassName() == name && !g->Empty()) Remember(*g);
        return g;
      }
    }
    s.SetPosition(pos);
  }
  // Otherwise read as always; a picture held before still gives back its copy.
  auto g = kesp::ReadPictureRecord(s);
  if (!g || g->Empty()) return g;
  if (auto held = Find(g->ClassName(), g->Data())) return held;
  Remember(*g);
  return g;
}

}  // namespace kesp
