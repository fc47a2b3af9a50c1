// The UTF-8 repair: its output is always valid, valid input is kept, and it agrees with
// the JSON library's own replacement when printing, so a text repaired either way is the same.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string repaired = nw::to_valid_utf8(bytes);
  const std::string strict = nlohmann::json(repaired).dump();  // throws on invalid UTF-8
  const std::string replaced =
      nlohmann::json(std::string(bytes)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (strict != replaced) __builtin_trap();
  if (nw::to_valid_utf8(repaired) != repaired) __builtin_trap();
  return 0;
}
