#include "utils/file/vips_support.h"

#include <malloc.h>

#include <mutex>

namespace {
void unref_blob(VipsBlob* blob) { vips_area_unref(VIPS_AREA(blob)); }
}  // namespace
G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsBlob, unref_blob)

namespace nw::file {

bool start_vips() {
  static bool started = false;
  static std::once_flag once;
  std::call_once(once, [] {
    started = VIPS_INIT("notewick") == 0;
    // Every call works on a different picture: caching operations would only hold memory.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    // Each read-back allocates strip buffers of one to a few megabytes and frees them at the
    // end. By default glibc hands blocks that size back to the system, and the next call
    // faults every page in afresh, which costs as much as the decoding of a small
    // screenshot. Keeping up to 64 MB of freed heap for reuse stops that; the memory held
    // is bounded by one read-back's peak, not by the number of calls. (Process-wide.)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  });
  return started;
}

Error vips_failure(std::string prefix) {
  g_autofree char* detail = vips_error_buffer_copy();
  std::string text = std::move(prefix);
  if (detail != nullptr && *detail != '\0') {
    text += ": ";
    text += detail;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  }
  return fail(std::move(text));
}

Result<void> encode_png(VipsImage* image, VipsTarget* target, int compression, std::string failure,
                        bool keep_metadata) {
  if (vips_pngsave_target(image, target, "compression", compression, "strip", keep_metadata ? FALSE : TRUE, nullptr) !=
          0 ||
      vips_target_end(target) != 0) {
    return vips_failure(std::move(failure));
  }
  return {};
}

std::string target_bytes(VipsTarget* target) {
  g_autoptr(VipsBlob) blob = nullptr;
  g_object_get(target, "blob", &blob, nullptr);
  if (blob == nullptr) return {};
  size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  return std::string(static_cast<const char*>(data), length);
}

}  // namespace nw::file
