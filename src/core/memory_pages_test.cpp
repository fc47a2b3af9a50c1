#include "core/memory_pages.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

long resident_mib() {
  long pages = 0;
  long resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) / (1024 * 1024) : -1;
}

// What a score does to the heap, in a process of its own: a worker allocates pictures in pieces
// under the mapping threshold, touches them and frees them, and the heap is given back after.
// Exits with the resident memory given back, in MiB.
[[noreturn]] void work_then_give_back(bool one_heap) {
  if (one_heap) nw::share_one_heap();
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // as the app's image library set-up does
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  std::thread worker([] {
    std::vector<char*> pieces;
    for (int i = 0; i < 48; ++i) {
      auto* piece = static_cast<char*>(std::malloc(1024 * 1024));
      std::memset(piece, 1, 1024 * 1024);
      pieces.push_back(piece);
    }
    for (char* piece : pieces) std::free(piece);
  });
  worker.join();
  const long before = resident_mib();
  nw::give_back_free_heap();
  std::_Exit(static_cast<int>(before - resident_mib()));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(MemoryPages, AWorkersFreedPicturesAreGivenBackWithOneHeap) {
  if (kOwnAllocator) GTEST_SKIP() << "the address sanitizer's allocator keeps its own heap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 48 MiB were freed by the worker: nearly all of it goes back to the system.
  EXPECT_EXIT(
      work_then_give_back(true), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) >= 40; }, "");
}

}  // namespace
