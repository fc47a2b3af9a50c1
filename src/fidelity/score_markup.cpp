#include "fidelity/score_markup.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "core/memory_pages.h"
#include "fidelity/regions.h"
#include "fidelity/screenshot_reading.h"
#include "fidelity/visual.h"
#include "platform/main_thread.h"
#include "utils/file/png_scale.h"
#include "utils/file/vips_support.h"

namespace nw::fidelity {

namespace {

std::string data_url(const std::string& png) {
  g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  return std::string("data:image/png;base64,") + encoded;
}

// The render cut or padded with white at the right and bottom to width x height, never stretched.
platform::RgbaImage fitted(const platform::RgbaImage& render, int width, int height) {
  platform::RgbaImage out{uint32_t(width), uint32_t(height),
                          std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 255)};
  const uint32_t rows = std::min(render.height, out.height), columns = std::min(render.width, out.width);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(&out.pixels[size_t(y) * out.width * 4], &render.pixels[size_t(y) * render.width * 4],
                size_t(columns) * 4);
  return out;
}

Result<std::string> encode_png(const platform::RgbaImage& picture) {
  g_autoptr(VipsImage) image = vips_image_new_from_memory(
      picture.pixels.data(), picture.pixels.size(), int(picture.width), int(picture.height), 4, VIPS_FORMAT_UCHAR);
  if (!image) return file::vips_failure("cannot encode the rendered page");
  image->Type = VIPS_INTERPRETATION_sRGB;
  g_autoptr(VipsTarget) sink = vips_target_new_to_memory();
  auto encoded = file::encode_png(image, sink, 1, "cannot encode the rendered page");
  if (!encoded) return encoded.error();
  return file::target_bytes(sink);
}

std::future<Result<platform::RenderedPage>> start_render(const std::string& markup, const markup::Stack& stack,
                                                         const Viewport& viewport) {
  auto answer = std::make_shared<std::promise<Result<platform::RenderedPage>>>();
  auto future = answer->get_future();
  platform::post_to_main([answer, markup, stack = &stack, viewport] {
    platform::RenderRequest request{markup, viewport.width, viewport.height};
    request.stack = stack;
    request.zoom = viewport.zoom;
    request.read_layout = true;
    platform::render_page(std::move(request),
                          [answer](Result<platform::RenderedPage> result) { answer->set_value(std::move(result)); });
  });
  return future;
}

Viewport viewport_of(const Screenshot& shot) { return {shot.css_width, shot.css_height, shot.scale, shot.zoom}; }

Result<Scored> compare(const Screenshot& shot, const PageLayout& target, const platform::RenderedPage& render) {
  const int width = int(shot.picture.width), height = int(shot.picture.height);
  platform::RgbaImage picture = fitted(render.picture, width, height);
  auto layout = parse_render_layout(render.layout.empty() ? R"({"words":[],"boxes":[]})" : render.layout, width, height,
                                    shot.zoom);
  if (!layout) return layout.error();
  auto regions = find_regions(picture, layout->words);
  if (!regions) return regions.error();
  layout->background = regions->background;
  layout->regions = std::move(regions->regions);
  Scored scored;
  scored.width = shot.css_width;
  scored.height = shot.css_height;
  scored.zoom = shot.zoom;
  scored.measured = measure({target, shot.picture}, {*layout, picture});
  auto visual = compare_visually(shot.picture, picture);
  if (!visual) return visual.error();
  scored.measured.parts.visual = visual->similarity;
  scored.diff_png = std::move(visual->diff_png);
  // One decimal: enough to tell two versions apart, no false precision.
  scored.score = std::round(combine(scored.measured.parts) * 10.0) / 10.0;
  scored.fitted = std::move(picture);
  return scored;
}

Result<Scored> score_path(const std::string& path, const std::string& markup, const markup::Stack& stack,
                          platform::RenderedPage* keep_render) {
  auto shot = load_screenshot(path);
  if (!shot) return shot.error();
  // The screenshot is read (OCR, the first time) while the main thread renders.
  auto rendering = start_render(markup, stack, viewport_of(*shot));
  auto target = screenshot_layout(path, *shot);
  auto render = rendering.get();
  if (!render) return with_context("cannot render the markup: ", render.error());
  if (!target) return target.error();
  auto scored = compare(*shot, *target, *render);
  if (scored && keep_render != nullptr) *keep_render = std::move(*render);
  return scored;
}

// In the screenshot's CSS pixels, as the page shows the pictures.
nlohmann::json box_json(const Box& box, double zoom) {
  auto css = [zoom](int v) { return int(std::lround(v / zoom)); };
  return {{"x", css(box.x)}, {"y", css(box.y)}, {"w", css(box.w)}, {"h", css(box.h)}};
}

double percent(double part) { return std::round(part * 1000.0) / 10.0; }

}  // namespace

Result<Viewport> screenshot_viewport(const std::string& path) {
  auto size = screenshot_size(path);
  if (!size) return size.error();
  return Viewport{size->css_width, size->css_height, size->scale, size->zoom};
}

Result<Scored> compare_with_screenshot(const std::string& path, const platform::RenderedPage& render) {
  auto shot = load_screenshot(path);
  if (!shot) return shot.error();
  auto target = screenshot_layout(path, *shot);
  if (!target) return target.error();
  return compare(*shot, *target, render);
}

Result<platform::RenderedPage> render_for(const std::string& path, const std::string& markup,
                                          const markup::Stack& stack) {
  auto viewport = screenshot_viewport(path);
  if (!viewport) return viewport.error();
  auto render = start_render(markup, stack, *viewport).get();
  if (!render) return with_context("cannot render the markup: ", render.error());
  return render;
}

std::string difference_line(const Difference& difference) {
  const Box& b = difference.box;
  return difference.text + " (in the screenshot at x " + std::to_string(b.x) + ", y " + std::to_string(b.y) + ", " +
         std::to_string(b.w) + " x " + std::to_string(b.h) + " px)";
}

Result<Critique> critique(const std::string& path, const std::string& markup, const markup::Stack& stack) {
  auto scored = score_path(path, markup, stack, nullptr);
  if (!scored) return scored.error();
  Critique out;
  auto png = encode_png(scored->fitted);
  if (!png) return png.error();
  out.render_png = std::move(*png);
  for (const Difference& d : scored->measured.differences) out.differences.push_back(difference_line(d));
  return out;
}

namespace {

Result<nlohmann::json> score_reply(const std::string& path, const std::string& markup, const markup::Stack& stack) {
  platform::RenderedPage render;
  auto scored = score_path(path, markup, stack, &render);
  if (!scored) return scored.error();
  auto render_png = encode_png(render.picture);
  if (!render_png) return render_png.error();
  const Parts& parts = scored->measured.parts;
  nlohmann::json differences = nlohmann::json::array();
  for (const Difference& d : scored->measured.differences) {
    nlohmann::json entry{{"text", d.text}, {"box", box_json(d.box, scored->zoom)}};
    if (d.render_box) entry["renderBox"] = box_json(*d.render_box, scored->zoom);
    differences.push_back(std::move(entry));
  }
  return nlohmann::json{{"score", scored->score},
                        {"render", data_url(*render_png)},
                        {"diff", data_url(scored->diff_png)},
                        {"width", scored->width},
                        {"height", scored->height},
                        {"parts",
                         {{"layout", percent(parts.layout)},
                          {"text", percent(parts.text)},
                          {"colour", percent(parts.colour)},
                          {"visual", percent(parts.visual)}}},
                        {"differences", std::move(differences)}};
}

}  // namespace

Result<nlohmann::json> score_markup(const std::string& path, const std::string& markup, const markup::Stack& stack) {
  auto reply = score_reply(path, markup, stack);
  // The pictures, readings and OCR buffers of the score are freed by now.
  give_back_free_heap();
  return reply;
}

}  // namespace nw::fidelity
