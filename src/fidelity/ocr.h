#pragma once
// Text read from a picture by OCR (tesseract): words with their boxes, grouped by text line.
#include <vector>

#include "core/result.h"
#include "fidelity/page_layout.h"
#include "fidelity/regions.h"
#include "platform/image.h"

namespace nw::fidelity {

// The words tesseract reads in `picture` with fair confidence, in reading order; boxes divided by
// `scale` (the picture's pixels per pixel of the comparison). Light text on dark areas is read as well: the
// areas of `analysis` (in CSS pixels) darker than mid-grey, and a dark background, are inverted
// first. Seconds for a full screen: run it off the main thread, once per picture.
Result<std::vector<Word>> read_words(const platform::RgbaImage& picture, double scale, const RegionAnalysis& analysis);

// The text lines of `words`: each group's words joined by spaces, in order.
std::vector<std::string> text_lines(const std::vector<Word>& words);

}  // namespace nw::fidelity
