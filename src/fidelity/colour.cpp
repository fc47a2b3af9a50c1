#include "fidelity/colour.h"

#include <vips/vips.h>

#include <array>
#include <charconv>
#include <cstdio>

namespace nw::fidelity {

Lab to_lab(Rgb colour) {
  float r = 0, g = 0, b = 0, x = 0, y = 0, z = 0;
  Lab lab;
  vips_col_sRGB2scRGB_8(colour.r, colour.g, colour.b, &r, &g, &b);
  vips_col_scRGB2XYZ(r, g, b, &x, &y, &z);
  vips_col_XYZ2Lab(x, y, z, &lab.l, &lab.a, &lab.b);
  return lab;
}

float delta_e2000(Rgb one, Rgb other) {
  if (one == other) return 0;
  const Lab a = to_lab(one), b = to_lab(other);
  return vips_col_dE00(a.l, a.a, a.b, b.l, b.a, b.b);
}

std::string hex(Rgb colour) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text.data();
}

std::optional<Rgb> parse_css_colour(std::string_view text) {
  const size_t open = text.find('(');
  if (!(text.starts_with("rgb(") || text.starts_with("rgba(")) || open == std::string_view::npos) return std::nullopt;
  std::array<int, 3> channels{};
  const char* at = text.data() + open + 1;
  const char* end = text.data() + text.size();
  for (int& channel : channels) {
    while (at < end && (*at == ' ' || *at == ',')) ++at;
    auto [next, error] = std::from_chars(at, end, channel);
    if (error != std::errc() || channel < 0 || channel > 255) return std::nullopt;
    at = next;
    // Fractions ("37.5") are cut; the score does not need them.
    while (at < end && (*at == '.' || (*at >= '0' && *at <= '9'))) ++at;
  }
  return Rgb{uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2])};
}

}  // namespace nw::fidelity
