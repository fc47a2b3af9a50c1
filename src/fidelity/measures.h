#pragma once
// The score's measures: the screenshot's words and areas matched with the render's, and what
// the matching says about layout, text and colour; the parts combined into one score.
#include <optional>
#include <string>
#include <vector>

#include "fidelity/page_layout.h"
#include "platform/image.h"

namespace nw::fidelity {

// Each part runs from 0 (nothing alike) to 1 (the same).
struct Parts {
  double layout = 0;  // how much of both sides is matched, times how close matched things sit (at most halving it)
  double text = 0;    // characters of the text in common (Sørensen-Dice over both sides)
  double colour = 0;  // CIEDE2000 of matched text and areas, and of the page backgrounds
  double visual = 0;  // visual.h
};

struct Difference {
  std::string text;               // "Missing text: 'Forgot password?'"
  Box box;                        // where, in the screenshot's CSS pixels
  std::optional<Box> render_box;  // where the render has it, when it does
  double weight = 0;              // how much of the page it concerns; the list is sorted by it
};

struct Measured {
  Parts parts;
  double block_match = 0;  // the matched share of both sides' words and areas
  double position = 0;     // how close matched things sit, 1 within 3 px
  std::vector<Difference> differences;
};

struct Side {
  const PageLayout& layout;
  const platform::RgbaImage& picture;  // at the layout's size
};

// Everything but Parts::visual, which the caller measures on the pictures (visual.h).
Measured measure(const Side& target, const Side& render);

// The score 0-100: the parts' weighted geometric mean (weights fitted to pairs of pages whose
// order people agree on; see fidelity_calibration_test.cpp).
double combine(const Parts& parts);

// The differences listed for a person, and for the model in a refinement.
inline constexpr size_t kMaxDifferences = 24;

}  // namespace nw::fidelity
