#pragma once
// Colours as the score compares them: sRGB bytes, CIE Lab, and CIEDE2000 between two of them
// (libvips' colour functions).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nw::fidelity {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Lab {
  float l = 0, a = 0, b = 0;
};

Lab to_lab(Rgb colour);

// CIEDE2000: about 1 is the smallest difference a person sees, 2-10 is noticed at a glance.
float delta_e2000(Rgb one, Rgb other);

// "#2563eb".
std::string hex(Rgb colour);

// A computed CSS colour, "rgb(37, 99, 235)" or "rgba(37, 99, 235, 0.5)" (the alpha is dropped;
// callers skip transparent ones). Nothing for any other form.
std::optional<Rgb> parse_css_colour(std::string_view text);

}  // namespace nw::fidelity
