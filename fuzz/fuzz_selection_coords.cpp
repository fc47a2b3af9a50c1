// The overlay page's selection coordinates: decoding and the capture rectangle made of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_depth.h"
#include "screenshot/selection_coords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (nw::json_nesting_exceeds(text)) return 0;
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  auto coords = nw::screenshot::decode_selection_coords(value);
  if (!coords) {
    (void)nlohmann::json(coords.error().message).dump();
    return 0;
  }
  const nw::platform::CaptureRect rect = nw::screenshot::capture_rect_from(*coords);
  // The rectangle spans exactly the two corners, whatever their order.
  const int64_t left = std::min(coords->origin.x, coords->target.x);
  const int64_t right = std::max(coords->origin.x, coords->target.x);
  if (rect.left != left || static_cast<int64_t>(rect.width) != right - left) __builtin_trap();
  return 0;
}
