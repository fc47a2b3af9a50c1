#pragma once
// What the score compares on each side: the words shown with their boxes, the filled areas, and
// (for the render) the elements that drew them. Boxes are in the screenshot's CSS pixels.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "fidelity/colour.h"

namespace nw::fidelity {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  long area() const { return long(w) * long(h); }
  bool operator==(const Box&) const = default;
};

Box united(const Box& one, const Box& other);
long overlap_area(const Box& one, const Box& other);

struct Word {
  std::string text;
  Box box;
  // The words of one group belong together: a text line read from the screenshot, or the
  // rendered element laid out as a block that holds the word.
  int group = 0;
};

// An area of one colour: a background, a button, a card, a bar; or an outline's ring.
struct Region {
  Box box;
  Rgb colour;
  long pixels = 0;
};

// An element of the rendered page that shows a picture or fills its box.
struct Element {
  std::string tag;
  std::string label;  // its accessible name or text, shortened
  Box box;
  bool picture = false;
};

struct PageLayout {
  int width = 0;
  int height = 0;
  Rgb background{255, 255, 255};
  std::vector<Word> words;
  std::vector<Region> regions;
  std::vector<Element> elements;
};

// The words and elements of a render's layout (render.h, RenderedPage::layout), its CSS pixels
// brought to the picture's by `zoom`, those outside the width x height picture left out, boxes
// cut to it. Malformed text fails.
Result<PageLayout> parse_render_layout(std::string_view layout, int width, int height, double zoom = 1.0);

}  // namespace nw::fidelity
