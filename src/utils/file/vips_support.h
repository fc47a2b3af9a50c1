#pragma once
// What every libvips user in the program shares: one start-up, one error text, one PNG encoder,
// and cleanup functions so that libvips objects are owned with g_autoptr.
#include <vips/vips.h>

#include <string>

#include "core/owned.h"
#include "core/result.h"

G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsImage, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsTarget, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsObject, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsRegion, g_object_unref)

namespace nw::file {

// An owned image that can travel in a Result (g_autoptr holds locals only).
using VipsImageHandle = UniqueHandle<VipsImage*, g_object_unref>;

// Starts libvips once per process with the program's cache and allocator settings. The program
// calls it first thing in main, before any thread exists; every entry point that uses libvips
// calls it again (then only a check) before its first libvips call, since libvips left to
// itself starts on first use without the settings and without a guard against a second thread.
bool start_vips();

// `prefix`, then libvips' own error text (which is cleared).
Error vips_failure(std::string prefix);

// Encodes `image` as PNG at zlib level `compression` into `target`, metadata stripped unless
// `keep_metadata` (text chunks such as the capture scale). A failure reads `failure`, then
// libvips' reason.
Result<void> encode_png(VipsImage* image, VipsTarget* target, int compression, std::string failure,
                        bool keep_metadata = false);

// The bytes a memory target has received.
std::string target_bytes(VipsTarget* target);

}  // namespace nw::file
