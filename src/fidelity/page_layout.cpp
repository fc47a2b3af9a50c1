#include "fidelity/page_layout.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace nw::fidelity {

Box united(const Box& one, const Box& other) {
  const int x = std::min(one.x, other.x), y = std::min(one.y, other.y);
  return {x, y, std::max(one.right(), other.right()) - x, std::max(one.bottom(), other.bottom()) - y};
}

long overlap_area(const Box& one, const Box& other) {
  const int w = std::min(one.right(), other.right()) - std::max(one.x, other.x);
  const int h = std::min(one.bottom(), other.bottom()) - std::max(one.y, other.y);
  return w > 0 && h > 0 ? long(w) * long(h) : 0;
}

namespace {

using nlohmann::json;

// The box at `row[at..at+3]` cut to the viewport; nothing when it lies outside.
std::optional<Box> box_in_view(const json& row, size_t at, int width, int height, double zoom) {
  auto px = [&](size_t i) { return int(std::lround(row.at(at + i).get<double>() * zoom)); };
  Box box{px(0), px(1), px(2), px(3)};
  const int x = std::max(box.x, 0), y = std::max(box.y, 0);
  const int right = std::min(box.right(), width), bottom = std::min(box.bottom(), height);
  if (right - x < 1 || bottom - y < 1) return std::nullopt;
  return Box{x, y, right - x, bottom - y};
}

}  // namespace

Result<PageLayout> parse_render_layout(std::string_view layout, int width, int height, double zoom) {
  PageLayout page;
  page.width = width;
  page.height = height;
  const json parsed = json::parse(layout, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("words") || !parsed.contains("boxes"))
    return fail("the rendered page's layout could not be read");
  try {
    for (const json& row : parsed["words"]) {
      auto box = box_in_view(row, 1, width, height, zoom);
      if (box) page.words.push_back({row.at(0).get<std::string>(), *box, row.at(6).get<int>()});
    }
    for (const json& row : parsed["boxes"]) {
      auto box = box_in_view(row, 2, width, height, zoom);
      if (box)
        page.elements.push_back(
            {row.at(0).get<std::string>(), row.at(1).get<std::string>(), *box, row.at(7).get<int>() != 0});
    }
  } catch (const json::exception& error) {
    return fail(std::string("the rendered page's layout could not be read: ") + error.what());
  }
  return page;
}

}  // namespace nw::fidelity
