#pragma once
// A GInputStream over a byte range of an open file, read with pread: the bytes are
// streamed in the reader's chunks, never loaded whole, and GIO runs the asynchronous reads
// of such a (non-pollable) stream on its worker threads, never on the main loop.
#include <gio/gio.h>

#include <cstdint>

#include "core/owned.h"

namespace nw::platform {

// A new stream that yields `length` bytes of `fd` from `first` on, then ends; it owns `fd`.
GInputStream* fd_range_stream_new(UniqueFd fd, uint64_t first, uint64_t length);

}  // namespace nw::platform
