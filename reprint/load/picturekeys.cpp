#include "reprint/load/picturekeys.h"

#include <cstring>

namespace kesp {

namespace {

int32_t I32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

TPictureKey TPictureKeys::KeyOf(std::string_view className, std::string_view bytes) {
  std::vector<std::shared_ptr<const TRecord>> candidates;
  {
    std::lock_guard lock(fMutex);
    auto [lo, hi] = fBySize.equal_range(bytes.size());
    for (auto it = lo; it != hi; ++it) candidates.push_back(it->second);
  }
  // The records are never changed once kept: compared without the lock.
  for (const auto& r : candidates)
    if (r->className == className && std::string_view(r->bytes) == bytes) return r->key;
  std::lock_guard lock(fMutex);
  if (fKeptBytes + static_cast<int64_t>(bytes.size()) > kMaxKeptBytes) return nullptr;
  // Another thread may have kept the same bytes meanwhile: then there are
  // two keys for them, and the job's index compares once more.
  auto r = std::make_shared<const TRecord>(TRecord{std::string(className), std::string(bytes)});
  fKeptBytes += static_cast<int64_t>(bytes.size());
  fBySize.emplace(bytes.size(), r);
  return r->key;
}

std::vector<TPictureKey> TPictureKeys::OfBody(const uint8_t* body, int64_t size) {
  // Form section offset, count N, then N times: end offset, picture record
  // (class name as i32 length and bytes, i32 data length, data).
  std::vector<TPictureKey> keys;
  if (!body || size < 8) return keys;
  const int32_t count = I32At(body + 4);
  if (count <= 0 || count > size / 4) return keys;
  int64_t pos = 8;
  for (int32_t i = 0; i < count && pos + 4 <= size; ++i) {
    const int64_t end = I32At(body + pos);
    const int64_t rec = pos + 4;
    TPictureKey key;
    if (rec + 4 <= size && !(body[rec] == 'B' && body[rec + 1] == 'M')) {
      const int64_t nameLen = I32At(body + rec);
      if (nameLen > 0 && nameLen <= 64 && rec + 4 + nameLen + 4 <= size) {
        const int64_t dataLen = I32At(body + rec + 4 + nameLen);
        const int64_t data = rec + 8 + nameLen;
        if (dataLen >= kMinBytes && data + dataLen <= size && data + dataLen <= end)
          key = KeyOf(std::string_view(reinterpret_cast<const char*>(body + rec + 4), static_cast<size_t>(nameLen)),
                      std::string_view(reinterpret_cast<const char*>(body + data), static_cast<size_t>(dataLen)));
      }
    }
    keys.push_back(std::move(key));
    if (end < rec || end > size) break;  // the reader finds out what is wrong
    pos = end;
  }
  return keys;
}

}  // namespace kesp
