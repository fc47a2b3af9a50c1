#pragma once
// Picture regions: the parts of a screenshot (photos, logos, illustrations) that a model marks in
// its code instead of naming a picture on the web, each an <img> with the region's box in the
// screenshot's pixels: <img data-crop="x,y,w,h" alt="...">. The app fills each with that part of
// the screenshot. The same attribute is read in every stack (HTML, JSX, Vue and Svelte templates
// write it alike); a box written as an expression, or no box at all, is no region.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::markup {

// What the reply-format instruction adds for a picture of `width` x `height` pixels.
std::string picture_region_instruction(int width, int height);

struct PictureBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureBox&) const = default;
};

// The box a data-crop value gives: four numbers, separated by commas, spaces or both, each
// perhaps with "px" after it; fractions are rounded. Nothing when there are not four numbers,
// or the width or height is not above zero.
std::optional<PictureBox> read_picture_box(std::string_view value);

// `box` within a picture of `width` x `height`; nothing when nothing of it is inside.
std::optional<PictureBox> clamped_box(const PictureBox& box, int width, int height);

// A marked <img> in the code.
struct PictureRegion {
  size_t begin = 0;  // the tag's '<'
  size_t end = 0;    // just past its '>'
  PictureBox box;
};

// The marked pictures of `code`, in order.
std::vector<PictureRegion> picture_regions(std::string_view code);

// `code` with each marked picture's address (src, srcset and their bound forms :src, v-bind:src,
// src={...}) replaced by `source(region, index)`; a region whose source is empty is left as it is.
// The address is written as src="..." (the text given is put in as it is: it must need no
// escaping in an attribute).
std::string with_picture_sources(std::string_view code,
                                 const std::function<std::string(const PictureRegion&, size_t index)>& source);

// `code` with each region's box multiplied by `x_factor` and `y_factor`: from the pixels of the
// picture the model saw to the screenshot's own, or back.
std::string with_scaled_regions(std::string_view code, double x_factor, double y_factor);

}  // namespace nw::markup
