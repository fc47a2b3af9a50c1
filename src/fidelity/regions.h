#pragma once
// Image analysis shared by both sides: the areas of one colour a page is built of, and the colour
// text is drawn in. The same analysis reads the screenshot and the render, so that the same page
// drawn by two engines decomposes the same way.
#include <vector>

#include "core/result.h"
#include "fidelity/page_layout.h"
#include "platform/image.h"

namespace nw::fidelity {

struct RegionAnalysis {
  Rgb background;               // the colour that covers most of the picture
  std::vector<Region> regions;  // areas of one colour besides it, largest first
};

// Connected areas of one colour (libvips' region labelling over colours brought to 32 levels a
// channel), at least 12 x 12 px and filled at least half (or an outline around such an area);
// areas that are the letters of `words` are left out.
Result<RegionAnalysis> find_regions(const platform::RgbaImage& picture, const std::vector<Word>& words);

// The colour text is drawn in inside `box`: the pixels furthest from the colour around the box.
Rgb text_colour(const platform::RgbaImage& picture, const Box& box);

}  // namespace nw::fidelity
