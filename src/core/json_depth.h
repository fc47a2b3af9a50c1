#pragma once
// A guard for JSON from outside: the JSON library copies and prints values recursively,
// so a reply nested thousands of levels deep would overflow the stack.
#include <cstddef>
#include <string_view>

namespace nw {

inline constexpr size_t MAX_JSON_DEPTH = 512;

// Whether arrays and objects in `text` nest deeper than `limit` (brackets inside strings do not count).
bool json_nesting_exceeds(std::string_view text, size_t limit = MAX_JSON_DEPTH);

}  // namespace nw
