#include "printjob/pictureindex.h"

#include <xxhash.h>

#include <cstring>

namespace kesp {

TPictureIndex::TKey TPictureIndex::KeyOf(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {bytes.size(), h.low64, h.high64};
}

std::unique_ptr<TGraphic> TPictureIndex::Find(const TKey& key, std::string_view className,
                                              std::string_view bytes) const {
  auto it = fByBytes.find(key);
  if (it == fByBytes.end()) return nullptr;
  for (const auto& g : it->second)
    if (className == g->ClassName() && std::string_view(g->Data()) == bytes) return g->Clone();
  return nullptr;
}

void TPictureIndex::Remember(const TKey& key, const TGraphic& g) {
  fByBytes[key].push_back(std::shared_ptr<const TGraphic>(g.Clone()));
}

std::unique_ptr<TGraphic> TPictureIndex::ReadPictureRecord(TStream& s) {
  // A named record held in memory: class name and bytes are looked at where
  // they are, so a picture read before costs no copy.
  const int64_t pos = s.Position();
  if (const uint8_t* mem = s.Memory(); mem && s.Remaining() >= 8 && !(mem[pos] == 'B' && mem[pos + 1] == 'M')) {
    const int32_t nameLen = s.ReadI32();
    if (nameLen > 0 && nameLen <= 64 && s.Remaining() >= int64_t(nameLen) + 4) {
      const std::string_view name(reinterpret_cast<const char*>(mem + pos + 4), static_cast<size_t>(nameLen));
      s.SetPosition(pos + 4 + nameLen);
      const int32_t size = s.ReadI32();
      if (size > 0 && s.Remaining() >= size) {
        const std::string_view bytes(reinterpret_cast<const char*>(mem + s.Position()), static_cast<size_t>(size));
        const TKey key = KeyOf(bytes);
        if (auto g = Find(key, name, bytes)) {
          s.SetPosition(s.Position() + size);
          return g;
        }
        s.SetPosition(pos);
        auto g = kesp::ReadPictureRecord(s);
        if (g && g->ClassName() == name && !g->Empty()) Remember(key, *g);
        return g;
      }
    }
    s.SetPosition(pos);
  }
  // Otherwise read as always; a picture held before still gives back its copy.
  auto g = kesp::ReadPictureRecord(s);
  if (!g || g->Empty()) return g;
  const TKey key = KeyOf(g->Data());
  if (auto held = Find(key, g->ClassName(), g->Data())) return held;
  Remember(key, *g);
  return g;
}

}  // namespace kesp
