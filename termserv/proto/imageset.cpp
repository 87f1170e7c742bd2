/*
 * Serialises a list of scan images into the length-prefixed set format and parses it back. Writing
 * emits the count, then each image's length, its 65-byte name field and its data, with an empty
 * image reduced to a bare zero length. Reading advances a cursor pos and checks before every copy
 * that enough bytes remain.
 */
#include "termserv/proto/imageset.h"

#include <algorithm>
#include <cstring>

namespace kesp::ts {

namespace {

constexpr size_t kNameField = 65;

void PutI32(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

std::string WriteImageSet(const std::vector<TScanImage>& images) {
  std::string out;
  PutI32(out, static_cast<int32_t>(images.size()));
  for (const TScanImage& im : images) {
    if (im.data.empty()) {
      PutI32(out, 0);
      continue;
    }
    PutI32(out, static_cast<int32_t>(im.data.size()));
    char name[kNameField] = {};
    // Names longer than 64 bytes are cut; the field's first byte holds the kept length and the
    // rest stays zero.
    const size_t n = std::min<size_t>(im.name.size(), kNameField - 1);
    name[0] = static_cast<char>(n);
    std::memcpy(name + 1, im.name.data(), n);
    out.append(name, kNameField);
    out.append(im.data);
  }
  return out;
}

bool ReadImageSet(const uint8_t* data, size_t size, std::vector<TScanImage>& images, std::string& error) {
  images.clear();
  size_t pos = 0;
  auto readI32 = [&](int32_t& v) {
    if (size - pos < 4) return false;
    std::memcpy(&v, data + pos, 4);
    pos += 4;
    return true;
  };
  int32_t count = 0;
  if (!readI32(count) || count < 0) {
    error = "Bildsatz beschädigt: keine gültige Anzahl";
    return false;
  }
  // every entry needs at least its 4 length bytes
  if (static_cast<uint64_t>(count) > (size - pos) / 4) {
    // Reached when, say, 10 bytes follow the count: 10 / 4 = 2, so a count of 3 fails before any
    // entry is read.
    error = "Bildsatz beschädigt: Anzahl " + std::to_string(count) + " größer als die Daten";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t len = 0;
    if (!readI32(len)) {
      error = "Bildsatz beschädigt: Eintrag " + std::to_string(i + 1) + " fehlt";
      return false;
    }
    TScanImage im;
    if (len >= 1) {
      // Both tests subtract instead of adding pos + len, so a huge len cannot overflow; the second
      // subtraction runs only once the first has shown at least 65 bytes remain.
      if (size - pos < kNameField || size - pos - kNameField < static_cast<uint64_t>(len)) {
        error = "Bildsatz beschädigt: Eintrag " + std::to_string(i + 1) + " länger als die Daten";
        return false;
      }
      const size_t n = std::min<size_t>(data[pos], kNameField - 1);
      im.name.assign(reinterpret_cast<const char*>(data + pos + 1), n);
      pos += kNameField;
      im.data.assign(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(len));
      pos += static_cast<size_t>(len);
    }
    images.push_back(std::move(im));
  }
  return true;
}

}  // namespace kesp::ts
