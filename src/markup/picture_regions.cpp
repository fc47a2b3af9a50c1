#include "markup/picture_regions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/ascii.h"

namespace nw::markup {
namespace {

constexpr std::string_view kMark = "data-crop";
// A tag longer than this is not read as one (a stray "<img" in text, or code still arriving).
constexpr size_t kMaxTagLength = 64 * 1024;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

struct Attribute {
  std::string_view name;
  std::string_view value;  // without its quotes or braces
  bool literal = true;     // a quoted or bare value, not an expression in braces
  size_t begin = 0;        // in the code: the name's first character
  size_t end = 0;          // just past the value (or the name, without one)
};

struct Tag {
  size_t begin = 0;
  size_t end = 0;
  std::vector<Attribute> attributes;
};

// Just past the expression in braces that starts at `at`, strings inside skipped; npos when it
// does not end.
size_t end_of_braces(std::string_view code, size_t at, size_t limit) {
  int depth = 0;
  for (size_t i = at; i < limit; ++i) {
    const char c = code[i];
    if (c == '"' || c == '\'' || c == '`') {
      const size_t close = code.find(c, i + 1);
      if (close == std::string_view::npos || close >= limit) return std::string_view::npos;
      i = close;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Reads one attribute's value at `at` (just past its '='); false when the tag does not end.
bool read_value(std::string_view code, size_t& at, size_t limit, Attribute& attribute) {
  if (at >= limit) return false;
  const char open = code[at];
  if (open == '"' || open == '\'') {
    const size_t close = code.find(open, at + 1);
    if (close == std::string_view::npos || close >= limit) return false;
    attribute.value = code.substr(at + 1, close - at - 1);
    at = close + 1;
  } else if (open == '{') {
    const size_t close = end_of_braces(code, at, limit);
    if (close == std::string_view::npos) return false;
    attribute.value = code.substr(at + 1, close - at - 2);
    attribute.literal = false;
    at = close;
  } else {
    const size_t start = at;
    while (at < limit && !is_space(code[at]) && code[at] != '>') ++at;
    attribute.value = code.substr(start, at - start);
  }
  return true;
}

// The <img> tag whose '<' is at `at`, when it is one and it ends.
std::optional<Tag> read_img_tag(std::string_view code, size_t at) {
  const size_t limit = std::min(code.size(), at + kMaxTagLength);
  size_t i = at + 4;
  if (i >= limit || !equals_ignoring_case(code.substr(at, 4), "<img")) return std::nullopt;
  if (!is_space(code[i]) && code[i] != '/' && code[i] != '>') return std::nullopt;
  Tag tag{at, 0, {}};
  while (i < limit) {
    while (i < limit && (is_space(code[i]) || code[i] == '/')) ++i;
    if (i >= limit) break;
    if (code[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    Attribute attribute;
    attribute.begin = i;
    while (i < limit && !is_space(code[i]) && code[i] != '=' && code[i] != '>' && code[i] != '/') ++i;
    attribute.name = code.substr(attribute.begin, i - attribute.begin);
    size_t after_name = i;
    while (after_name < limit && is_space(code[after_name])) ++after_name;
    if (after_name < limit && code[after_name] == '=') {
      i = after_name + 1;
      while (i < limit && is_space(code[i])) ++i;
      if (!read_value(code, i, limit, attribute)) return std::nullopt;
    }
    attribute.end = i;
    tag.attributes.push_back(attribute);
  }
  return std::nullopt;
}

const Attribute* mark_of(const Tag& tag) {
  for (const Attribute& attribute : tag.attributes) {
    if (equals_ignoring_case(attribute.name, kMark) && attribute.literal) return &attribute;
  }
  return nullptr;
}

// Calls `each` with every marked <img> tag of the code and its box, in order.
void for_each_region(std::string_view code, const std::function<void(const Tag&, const PictureBox&)>& each) {
  for (size_t at = code.find('<'); at != std::string_view::npos; at = code.find('<', at + 1)) {
    auto tag = read_img_tag(code, at);
    if (!tag) continue;
    if (const Attribute* mark = mark_of(*tag)) {
      if (auto box = read_picture_box(mark->value)) each(*tag, *box);
    }
    at = tag->end - 1;
  }
}

bool is_address(std::string_view name) {
  for (std::string_view address : {"src", "srcset", ":src", ":srcset", "v-bind:src", "v-bind:srcset"}) {
    if (equals_ignoring_case(name, address)) return true;
  }
  return false;
}

std::string box_text(const PictureBox& box) {
  return std::to_string(box.x) + "," + std::to_string(box.y) + "," + std::to_string(box.width) + "," +
         std::to_string(box.height);
}

}  // namespace

std::string picture_region_instruction(int width, int height) {
  return "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels. Draw no picture from the web: for each photo, logo, illustration or icon you cannot draw "
         "with the code, write an <img> with its box in the picture's pixels, left, top, width and height, as "
         "data-crop=\"x,y,w,h\" (for example <img data-crop=\"24,16,120,80\" alt=\"Logo\" class=\"w-[120px] "
         "h-[80px]\">) and no src: that part of the picture is put there.";
}

std::optional<PictureBox> read_picture_box(std::string_view value) {
  double numbers[4] = {};
  size_t count = 0;
  size_t i = 0;
  const auto skip_separators = [&] {
    while (i < value.size() && (is_space(value[i]) || value[i] == ',' || value[i] == ';')) ++i;
  };
  skip_separators();
  while (i < value.size()) {
    if (count == 4) return std::nullopt;
    double number = 0;
    const char* start = value.data() + i;
    auto [end, error] = std::from_chars(start, value.data() + value.size(), number);
    if (error != std::errc() || !std::isfinite(number) || std::abs(number) > 1e6) return std::nullopt;
    numbers[count++] = number;
    i += size_t(end - start);
    if (value.substr(i).starts_with("px")) i += 2;
    if (i < value.size() && !is_space(value[i]) && value[i] != ',' && value[i] != ';') return std::nullopt;
    skip_separators();
  }
  if (count != 4) return std::nullopt;
  PictureBox box{int(std::lround(numbers[0])), int(std::lround(numbers[1])), int(std::lround(numbers[2])),
                 int(std::lround(numbers[3]))};
  if (box.width <= 0 || box.height <= 0) return std::nullopt;
  return box;
}

std::optional<PictureBox> clamped_box(const PictureBox& box, int width, int height) {
  const int left = std::clamp(box.x, 0, width);
  const int top = std::clamp(box.y, 0, height);
  const int right = std::clamp(box.x + box.width, 0, width);
  const int bottom = std::clamp(box.y + box.height, 0, height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PictureBox{left, top, right - left, bottom - top};
}

std::vector<PictureRegion> picture_regions(std::string_view code) {
  std::vector<PictureRegion> regions;
  for_each_region(code, [&](const Tag& tag, const PictureBox& box) { regions.push_back({tag.begin, tag.end, box}); });
  return regions;
}

std::string with_picture_sources(std::string_view code,
                                 const std::function<std::string(const PictureRegion&, size_t index)>& source) {
  std::string out;
  out.reserve(code.size());
  size_t copied = 0;
  size_t index = 0;
  for_each_region(code, [&](const Tag& tag, const PictureBox& box) {
    const std::string address = source({tag.begin, tag.end, box}, index++);
    if (address.empty()) return;
    out.append(code.substr(copied, tag.begin - copied)).append(code.substr(tag.begin, 4));
    out.append(" src=\"").append(address).append("\"");
    size_t kept = tag.begin + 4;
    for (const Attribute& attribute : tag.attributes) {
      if (!is_address(attribute.name)) continue;
      out.append(code.substr(kept, attribute.begin - kept));
      kept = attribute.end;
    }
    out.append(code.substr(kept, tag.end - kept));
    copied = tag.end;
  });
  out.append(code.substr(copied));
  return out;
}

std::string with_scaled_regions(std::string_view code, double x_factor, double y_factor) {
  std::string out;
  out.reserve(code.size());
  size_t copied = 0;
  for_each_region(code, [&](const Tag& tag, const PictureBox& box) {
    const Attribute& mark = *mark_of(tag);
    const PictureBox scaled{int(std::lround(box.x * x_factor)), int(std::lround(box.y * y_factor)),
                            std::max(1, int(std::lround(box.width * x_factor))),
                            std::max(1, int(std::lround(box.height * y_factor)))};
    out.append(code.substr(copied, mark.begin - copied));
    out.append(kMark).append("=\"").append(box_text(scaled)).append("\"");
    copied = mark.end;
  });
  out.append(code.substr(copied));
  return out;
}

}  // namespace nw::markup
