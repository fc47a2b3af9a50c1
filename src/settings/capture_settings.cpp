#include "settings/capture_settings.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "settings/settings_file.h"

namespace nw::settings {

namespace {

Result<void> store(const nlohmann::json& changes) {
  if (auto stored = update_settings(changes); !stored)
    return with_context("cannot write the settings: ", stored.error());
  return {};
}

template <class T>
std::optional<T> whole_number(const nlohmann::json& value, const char* key) {
  const auto found = value.find(key);
  if (found == value.end() || !found->is_number_integer()) return std::nullopt;
  const auto number = found->get<int64_t>();
  if (number < int64_t(std::numeric_limits<T>::min()) || number > int64_t(std::numeric_limits<T>::max()))
    return std::nullopt;
  return T(number);
}

}  // namespace

bool adjust_before_capturing() {
  const nlohmann::json members = peek_settings();
  const auto found = members.find(ADJUST_BEFORE_CAPTURING);
  return found != members.end() && found->is_boolean() && found->get<bool>();
}

Result<void> store_adjust_before_capturing(bool enabled) { return store({{ADJUST_BEFORE_CAPTURING, enabled}}); }

std::optional<platform::CaptureRect> last_capture_region() {
  const nlohmann::json members = peek_settings();
  const auto found = members.find(LAST_CAPTURE_REGION);
  if (found == members.end() || !found->is_object()) return std::nullopt;
  const auto left = whole_number<int32_t>(*found, "left"), top = whole_number<int32_t>(*found, "top");
  const auto width = whole_number<uint32_t>(*found, "width"), height = whole_number<uint32_t>(*found, "height");
  if (!left || !top || !width || !height || *width == 0 || *height == 0) return std::nullopt;
  return platform::CaptureRect{*left, *top, *width, *height};
}

Result<void> store_last_capture_region(const platform::CaptureRect& region) {
  return store({{LAST_CAPTURE_REGION,
                 {{"left", region.left}, {"top", region.top}, {"width", region.width}, {"height", region.height}}}});
}

}  // namespace nw::settings
