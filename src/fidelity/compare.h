#pragma once
// How closely a rendered page matches a screenshot: structural similarity (SSIM) on luminance.
#include <vips/vips.h>

#include <string>

#include "core/result.h"

namespace nw::fidelity {

struct Comparison {
  double score = 0;      // 0 (nothing alike) to 100 (the same picture)
  std::string diff_png;  // a heat map of where they differ, at the screenshot's size, as PNG bytes
};

// Compares `render` with `target`: the render is cropped or padded with white at the right and
// bottom to the target's size, never stretched. SSIM with K1 = 0.01, K2 = 0.03, L = 255 and an
// 11 x 11 Gaussian window (sigma 1.5); the score is the mean SSIM, below zero counted as zero.
Result<Comparison> compare_pictures(VipsImage* target, VipsImage* render);

}  // namespace nw::fidelity
