#pragma once
// Renders a markup into pixels, off screen: the page the preview frame would show, at a given
// viewport, without a window, a bridge or stored website data.
#include <chrono>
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
};

// Called once, on the main thread, with the full document's pixels or the reason there are none.
using RenderReply = std::function<void(Result<RgbaImage>)>;

// The largest markup rendered; a larger one fails at once.
inline constexpr size_t kRenderMarkupLimit = 2 * 1024 * 1024;

// Starts a render and returns at once. Main thread only; the main loop keeps running meanwhile.
void render_markup(RenderRequest request, RenderReply reply);

}  // namespace nw::platform
