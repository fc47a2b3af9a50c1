#include "core/memory_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace nw {

namespace {

void populate(void* data, size_t bytes, int populate_advice) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end <= start) return;
  // The whole pages inside the block, by address arithmetic: madvise takes page-aligned addresses.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);    // NOLINT(performance-no-int-to-ptr)
  madvise(reinterpret_cast<void*>(start), end - start, populate_advice);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

void populate_for_writing(void* data, size_t bytes) { populate(data, bytes, MADV_POPULATE_WRITE); }

void populate_for_reading(const void* data, size_t bytes) {
  populate(const_cast<void*>(data), bytes, MADV_POPULATE_READ);
}

void give_back_free_heap() { malloc_trim(0); }

void share_one_heap() { mallopt(M_ARENA_MAX, 1); }

}  // namespace nw
