#pragma once
// ASCII case folding. File extensions and key names are ASCII by definition, and folding them
// must not depend on the process's locale.
#include <string>
#include <string_view>

namespace nw {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = ascii_lower(c);
  return folded;
}

}  // namespace nw
