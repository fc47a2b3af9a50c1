#pragma once
// Renders a markup into pixels, off screen: the page the preview frame would show, at a given
// viewport, without a window, a bridge or stored website data.
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "core/result.h"
#include "markup/stack.h"
#include "platform/image.h"

namespace nw::platform {

struct RenderRequest {
  std::string markup;  // the code, placed in its stack's preview document verbatim
  int width = 0;       // the viewport in CSS pixels
  int height = 0;
  // A page that has not settled by then is stopped and the render fails.
  std::chrono::milliseconds time_limit{10'000};
  const markup::Stack* stack = &markup::default_stack();  // what `markup` is written in
  // Render pixels per CSS pixel, at most 1: a large viewport keeps its layout and is drawn smaller
  // (see render_zoom_for).
  double zoom = 1.0;
  // Also read the layout: the boxes of what the page shows (see RenderedPage::layout).
  bool read_layout = false;
};

// A render with its layout: JSON text {"words": [[text, x, y, w, h, colour, block], ...],
// "boxes": [[tag, label, x, y, w, h, background, image], ...]} in CSS pixels of the document,
// read by a script of ours in a world of its own (the page's scripts cannot reach it), after the
// page settled and before its picture was taken. Empty when not asked for or not readable.
struct RenderedPage {
  RgbaImage picture;
  std::string layout;
};

// Called once, on the main thread, with the full document's pixels or the reason there are none.
using RenderReply = std::function<void(Result<RgbaImage>)>;

// The most pixels a render draws of its viewport, and of the whole document (a page taller than
// that is drawn as far as its viewport shows).
inline constexpr double kMaxRenderPixels = 9'000'000;
inline constexpr double kMaxDocumentPixels = 4 * kMaxRenderPixels;

// The zoom that draws a viewport of width x height CSS pixels in at most kMaxRenderPixels.
inline double render_zoom_for(int width, int height) {
  const double area = double(width) * double(height);
  return area <= kMaxRenderPixels ? 1.0 : std::sqrt(kMaxRenderPixels / area);
}

// The largest markup rendered; a larger one fails at once.
inline constexpr size_t kRenderMarkupLimit = 2 * 1024 * 1024;

// Whether the results (a screenshot with its code, preview and score) are open. While they are,
// the renderer keeps its warm web view, made at once when there is none so that the first score
// does not start a web process; once they close, the view is let go after a short while unused.
// Main thread only.
void set_results_open(bool open);

// Starts a render and returns at once. Main thread only; the main loop keeps running meanwhile.
void render_markup(RenderRequest request, RenderReply reply);

// render_markup, answering with the layout too when the request asks for it.
void render_page(RenderRequest request, std::function<void(Result<RenderedPage>)> reply);

}  // namespace nw::platform
