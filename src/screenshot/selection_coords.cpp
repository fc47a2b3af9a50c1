#include "screenshot/selection_coords.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace nw::screenshot {

namespace {

using json = nlohmann::json;

// Describes a JSON value the way a typed decoder reports what it found instead of what it wanted.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unsupported value";
  }
}

Error invalid_type(const json& value, const std::string& expected) {
  return fail("invalid type: " + describe(value) + ", expected " + expected);
}

Result<int32_t> decode_coordinate(const json& value) {
  constexpr auto lowest = std::numeric_limits<int32_t>::min();
  constexpr auto highest = std::numeric_limits<int32_t>::max();
  // Floats are refused even when integral (12.0): the page sends whole numbers only.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(highest))
      return fail("invalid value: integer `" + value.dump() + "`, expected i32");
    return static_cast<int32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    if (number < lowest || number > highest) return fail("invalid value: integer `" + value.dump() + "`, expected i32");
    return static_cast<int32_t>(number);
  }
  return invalid_type(value, "i32");
}

Result<Point> decode_point(const json& value) {
  if (!value.is_array()) return invalid_type(value, "a point [x, y]");
  if (value.size() != 2) return fail("invalid length " + std::to_string(value.size()) + ", expected a point [x, y]");
  auto x = decode_coordinate(value[0]);
  if (!x) return x.error();
  auto y = decode_coordinate(value[1]);
  if (!y) return y.error();
  return Point{*x, *y};
}

Result<SelectionCoords> decode_pair(const json& origin, const json& target) {
  auto from = decode_point(origin);
  if (!from) return from.error();
  auto to = decode_point(target);
  if (!to) return to.error();
  return SelectionCoords{*from, *to};
}

}  // namespace

Result<SelectionCoords> decode_selection_coords(const json& value) {
  if (value.is_object()) {
    const auto origin = value.find("origin");
    if (origin == value.end()) return fail("missing field `origin`");
    const auto target = value.find("target");
    if (target == value.end()) return fail("missing field `target`");
    return decode_pair(*origin, *target);
  }
  if (value.is_array()) {
    if (value.size() != 2) {
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct SelectionCoords with 2 elements");
    }
    return decode_pair(value[0], value[1]);
  }
  return invalid_type(value, "struct SelectionCoords");
}

platform::CaptureRect capture_rect_from(const SelectionCoords& coords) {
  const auto span = [](int32_t a, int32_t b) {
    const int64_t difference = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return static_cast<uint32_t>(difference < 0 ? -difference : difference);
  };
  return platform::CaptureRect{
      .left = std::min(coords.origin.x, coords.target.x),
      .top = std::min(coords.origin.y, coords.target.y),
      .width = span(coords.origin.x, coords.target.x),
      .height = span(coords.origin.y, coords.target.y),
  };
}

}  // namespace nw::screenshot
