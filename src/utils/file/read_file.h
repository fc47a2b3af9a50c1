#pragma once
// Whole-file reads that report failures with the system's own text.
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::file {

// "No such file or directory (os error 2)" and the like.
std::string os_error_text(int error_number);

Result<std::string> read_whole_file(std::string_view path);

}  // namespace nw::file
