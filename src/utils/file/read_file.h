#pragma once
// Whole-file reads of files anyone may have replaced: bounded, and never waiting on a FIFO or
// device. Failures carry the system's own text.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::file {

// "No such file or directory (os error 2)" and the like.
std::string os_error_text(int error_number);

// Why a read failed, for callers that treat these apart (a folder is Unreadable).
enum class ReadFault { None, Unreadable, NotRegularFile, TooLarge };

// Reads the file at `path` whole. It is opened without waiting (a FIFO or device never holds
// the caller), must be a regular file (links are followed, so a link to /dev/zero is a device)
// and at most `max_bytes` long, by its size and by what is read (a file still growing).
Result<std::string> read_whole_file(std::string_view path, size_t max_bytes, ReadFault* fault = nullptr);

}  // namespace nw::file
