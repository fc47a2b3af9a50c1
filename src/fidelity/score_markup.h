#pragma once
// The `score_markup` command: a markup rendered off screen and held against its screenshot.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"
#include "fidelity/compare.h"
#include "markup/stack.h"
#include "platform/image.h"

namespace nw::fidelity {

// The screenshot's size in the page's own (CSS) pixels: its pixels divided by the display scale
// recorded in the file (1 when none is), rounded up. A viewport past the renderer's pixel bound is
// drawn at `zoom` (render pixels per CSS pixel, below 1), its layout kept.
struct Viewport {
  int width = 0;
  int height = 0;
  int scale = 1;
  double zoom = 1.0;
};

// Compares a render (in render pixels: CSS pixels at the viewport's zoom) with the screenshot file
// at `path`, brought down to the render's pixels first when it was captured at a scale above 1 or
// is drawn at a zoom below 1. A screenshot past the pixel bound is refused by its header.
Result<Comparison> compare_with_screenshot(const std::string& path, const platform::RgbaImage& render);

// The viewport a render of the screenshot at `path` uses.
Result<Viewport> screenshot_viewport(const std::string& path);

// The render of `markup` at the screenshot's viewport, cut or padded with white to it, as PNG
// bytes: the page as a refinement shows it to the model. Worker threads only, like score_markup.
Result<std::string> render_png_for(const std::string& path, const std::string& markup,
                                   const markup::Stack& stack = markup::default_stack());

// Renders `markup` (code in `stack`) at the screenshot's viewport (on the main thread, waited for here) and
// compares. Worker threads only: it blocks until the render ends (at most its time limit).
// {score, render: PNG data URL, diff: PNG data URL, width, height}.
Result<nlohmann::json> score_markup(const std::string& path, const std::string& markup,
                                    const markup::Stack& stack = markup::default_stack());

}  // namespace nw::fidelity
