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
// work freed (a score's pictures and OCR buffers: about 100 MiB) resident for later use; after
// such work nothing will reuse it soon.
void give_back_free_heap();

// Every thread allocates from the one heap, before any thread starts. With glibc's default, each
// worker gets an arena of its own, and the free memory at the end of a worker's arena (up to the
// trim threshold start_vips sets: 64 MB) stays resident: malloc_trim returns it only from the
// main heap. So each worker that ever scored or read back a screenshot kept its peak, and the
// app's process grew with the number of workers used; with one heap give_back_free_heap returns it.
void share_one_heap();

}  // namespace nw
