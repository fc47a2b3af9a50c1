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

// Returns the free memory of the heap to the system. The allocator keeps what a large piece of
// work freed (a score's pictures and OCR buffers: about 100 MiB) resident for later use, in the
// arena of each thread that did the work; after such work nothing will reuse it soon.
void give_back_free_heap();

}  // namespace nw
