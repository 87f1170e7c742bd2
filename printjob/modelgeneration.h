#pragma once
// A count of the changes to print jobs that can free or move what a drawing
// of a page reads: pages added, removed or moved, components added, removed
// or edited, forms, layers and pictures replaced, jobs cleared or released.
// One count for the whole process (every job): a drawing that lets go of
// the job in the middle (the viewer's worker giving way to the user
// interface) goes on afterwards only when the count is still the same, and
// starts over otherwise. When in doubt a change counts.
#include <atomic>
#include <cstdint>

namespace kesp {

inline std::atomic<uint64_t> gModelGeneration{0};

inline uint64_t ModelGeneration() { return gModelGeneration.load(std::memory_order_acquire); }
inline void NoteModelChanged() { gModelGeneration.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace kesp
