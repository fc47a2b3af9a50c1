#pragma once
// The picture measure: how much of what each picture shows has its like in the other, on colour
// (CIE Lab), each 4 x 4 cell looked for within 8 px around its place, so that a few pixels of
// offset or another engine's letter shapes cost little while a missing or recoloured area costs
// what it covers. Cells of a picture's own background count only where the other shows something:
// large plain areas earn nothing.
#include <string>

#include "core/result.h"
#include "platform/image.h"

namespace nw::fidelity {

struct VisualComparison {
  double similarity = 0;  // 0 to 1
  std::string diff_png;   // where they differ, in false colour, at the pictures' size
};

// `target` and `render` have the same size.
Result<VisualComparison> compare_visually(const platform::RgbaImage& target, const platform::RgbaImage& render);

}  // namespace nw::fidelity
