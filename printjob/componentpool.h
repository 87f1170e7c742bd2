#pragma once
// Memory of page components: jobs hold hundreds of thousands of small
// component objects, created and released in bulk. They come from large
// chunks, and released blocks are kept by size for the next components.
#include <cstddef>

namespace kesp {

void* ComponentAlloc(std::size_t n);
void ComponentFree(void* p, std::size_t n) noexcept;

// Bytes of components allocated minus those released on the calling thread,
// and the bytes of all chunks made so far (for memory reports).
long long ComponentBytesInUse();
long long ComponentBytesReserved();

}  // namespace kesp
