#pragma once
// Page faults are costly on some virtual machines (tens of microseconds each): a buffer of a
// screen's pixels written or read in one pass is mapped in one call instead, on huge pages where
// the kernel allows it. Both calls are only advice; nothing fails when the kernel ignores them.
#include <cstddef>

namespace nw {

// For a buffer about to be written whole.
void populate_for_writing(void* data, size_t bytes);

// For a buffer about to be read whole (memory another process wrote, say).
void populate_for_reading(const void* data, size_t bytes);

}  // namespace nw
