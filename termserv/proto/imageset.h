#pragma once
// The image set a remote scan delivers: a 32-bit count N, then N entries,
// each a 32-bit length L followed, when L >= 1, by the image name (a length
// byte and up to 64 characters in a 65-byte field) and L bytes of data. An
// entry with L < 1 has nothing after its length.
#include <cstdint>
#include <string>
#include <vector>

namespace kesp::ts {

struct TScanImage {
  std::string name;  // code page 1252, at most 64 bytes
  std::string data;  // empty: an entry without image
};

std::string WriteImageSet(const std::vector<TScanImage>& images);

// Reads a set from bytes. Entries whose length runs past the end, a count
// larger than the bytes can hold, or a damaged name give false with a German
// text in error; images holds the entries read before the fault.
bool ReadImageSet(const uint8_t* data, size_t size, std::vector<TScanImage>& images, std::string& error);

}  // namespace kesp::ts
