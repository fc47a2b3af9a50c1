#pragma once
// The `score_markup` command: a markup rendered off screen and held against its screenshot.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.h"
#include "fidelity/measures.h"
#include "markup/stack.h"
#include "platform/image.h"
#include "platform/render.h"

namespace nw::fidelity {

// The screenshot's size in the page's own (CSS) pixels: its pixels divided by the display scale
// recorded in the file (1 when none is), rounded up. A viewport past the renderer's pixel bound is
// drawn at `zoom` (render pixels per CSS pixel, below 1), its layout kept.
struct Viewport {
  int width = 0;
  int height = 0;
  double scale = 1;
  double zoom = 1.0;
};

struct Scored {
  double score = 0;  // 0-100, one decimal
  int width = 0;     // the screenshot's CSS size
  int height = 0;
  double zoom = 1.0;  // the pictures and boxes are at this many pixels per CSS pixel
  Measured measured;
  std::string diff_png;        // where the pictures differ, at the screenshot's CSS size
  platform::RgbaImage fitted;  // the render cut or padded with white to the screenshot's size
};

// Compares a render (in render pixels: CSS pixels at the viewport's zoom, with its layout) with
// the screenshot file at `path`, brought down to the render's pixels first when it was captured at
// a scale above 1 or is drawn at a zoom below 1. Reads the screenshot's text once
// (screenshot_reading.h). A screenshot past the pixel bound is refused by its header. Worker
// threads only.
Result<Scored> compare_with_screenshot(const std::string& path, const platform::RenderedPage& render);

// The viewport a render of the screenshot at `path` uses.
Result<Viewport> screenshot_viewport(const std::string& path);

// The render of `markup` at the screenshot's viewport, with its layout. Worker threads only: it
// blocks until the render on the main thread ends (at most its time limit).
Result<platform::RenderedPage> render_for(const std::string& path, const std::string& markup,
                                          const markup::Stack& stack = markup::default_stack());

// A refinement's view of the markup: the render as the model sees it (fitted PNG) and the
// differences a person would name, as lines of text.
struct Critique {
  std::string render_png;
  std::vector<std::string> differences;
};
Result<Critique> critique(const std::string& path, const std::string& markup,
                          const markup::Stack& stack = markup::default_stack());

// Renders `markup` (code in `stack`) at the screenshot's viewport and compares. Worker threads only.
// {score, render: PNG data URL, diff: PNG data URL, width, height,
//  parts: {layout, text, colour, visual} (0-100), differences: [{text, box, renderBox?}]}.
Result<nlohmann::json> score_markup(const std::string& path, const std::string& markup,
                                    const markup::Stack& stack = markup::default_stack());

// One line of a difference for the model: its text, then where it is in the screenshot.
std::string difference_line(const Difference& difference);

}  // namespace nw::fidelity
