#include "platform/gtk/decoration_layout.h"

#include <algorithm>
#include <array>

namespace nw::platform {

namespace {

constexpr std::array<std::string_view, 3> kKnown = {"close", "minimize", "maximize"};

void add_side(std::string_view side, std::vector<std::string>& out, std::vector<std::string>& seen) {
  size_t start = 0;
  while (start <= side.size()) {
    const size_t comma = std::min(side.find(',', start), side.size());
    std::string_view item = side.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const bool known = std::find(kKnown.begin(), kKnown.end(), item) != kKnown.end();
    if (known && std::find(seen.begin(), seen.end(), item) == seen.end()) {
      out.emplace_back(item);
      seen.emplace_back(item);
    }
    start = comma + 1;
  }
}

}  // namespace

DecorationLayout parse_decoration_layout(std::string_view layout) {
  DecorationLayout result;
  std::vector<std::string> seen;
  const size_t colon = layout.find(':');
  add_side(layout.substr(0, colon), result.left, seen);
  if (colon != std::string_view::npos) add_side(layout.substr(colon + 1), result.right, seen);
  return result;
}

}  // namespace nw::platform
