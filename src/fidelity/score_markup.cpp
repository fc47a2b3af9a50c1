#include "fidelity/score_markup.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "platform/main_thread.h"
#include "platform/render.h"
#include "utils/file/file.h"
#include "utils/file/png_scale.h"
#include "utils/file/vips_support.h"

namespace nw::fidelity {

namespace {

Result<file::VipsImageHandle> open_screenshot(const std::string& path) {
  if (!file::start_vips()) return fail("cannot start the image library");
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (!image) return file::vips_failure("cannot read the screenshot " + path);
  file::VipsImageHandle handle(image);
  // Only the header is read so far.
  if (auto bounded = file::check_picture_pixels(uint64_t(image->Xsize), uint64_t(image->Ysize)); !bounded) {
    return fail("cannot read the screenshot " + path + ": " + bounded.error().message);
  }
  return handle;
}

std::string data_url(const std::string& png) {
  g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  return std::string("data:image/png;base64,") + encoded;
}

// The render as PNG; cut or padded with white to `fit` when given.
Result<std::string> encode_render(const platform::RgbaImage& render, const Viewport* fit = nullptr) {
  g_autoptr(VipsImage) image = vips_image_new_from_memory(render.pixels.data(), render.pixels.size(), int(render.width),
                                                          int(render.height), 4, VIPS_FORMAT_UCHAR);
  if (!image) return file::vips_failure("cannot encode the rendered page");
  image->Type = VIPS_INTERPRETATION_sRGB;
  g_autoptr(VipsImage) cut = nullptr;
  g_autoptr(VipsImage) fitted = nullptr;
  VipsImage* out = image;
  if (fit != nullptr) {
    if (vips_crop(image, &cut, 0, 0, std::min(image->Xsize, fit->width), std::min(image->Ysize, fit->height),
                  nullptr) ||
        vips_embed(cut, &fitted, 0, 0, fit->width, fit->height, "extend", VIPS_EXTEND_WHITE, nullptr))
      return file::vips_failure("cannot fit the rendered page to the screenshot");
    out = fitted;
  }
  g_autoptr(VipsTarget) sink = vips_target_new_to_memory();
  auto encoded = file::encode_png(out, sink, 1, "cannot encode the rendered page");
  if (!encoded) return encoded.error();
  return file::target_bytes(sink);
}

Result<platform::RgbaImage> render_on_main(const std::string& markup, const markup::Stack& stack,
                                          const Viewport& viewport) {
  auto answer = std::make_shared<std::promise<Result<platform::RgbaImage>>>();
  auto future = answer->get_future();
  platform::post_to_main([answer, markup, stack = &stack, viewport] {
    platform::RenderRequest request{markup, viewport.width, viewport.height};
    request.stack = stack;
    request.zoom = viewport.zoom;
    platform::render_markup(std::move(request),
                            [answer](Result<platform::RgbaImage> result) { answer->set_value(std::move(result)); });
  });
  return future.get();
}

}  // namespace

Result<Viewport> screenshot_viewport(const std::string& path) {
  auto image = open_screenshot(path);
  if (!image) return image.error();
  const int scale = file::png_scale(image->get());
  Viewport viewport{(image->get()->Xsize + scale - 1) / scale, (image->get()->Ysize + scale - 1) / scale, scale};
  viewport.zoom = platform::render_zoom_for(viewport.width, viewport.height);
  return viewport;
}

Result<Comparison> compare_with_screenshot(const std::string& path, const platform::RgbaImage& render) {
  auto screenshot = open_screenshot(path);
  if (!screenshot) return screenshot.error();
  g_autoptr(VipsImage) picture = vips_image_new_from_memory(
      render.pixels.data(), render.pixels.size(), int(render.width), int(render.height), 4, VIPS_FORMAT_UCHAR);
  if (!picture) return file::vips_failure("cannot read the rendered page");
  picture->Type = VIPS_INTERPRETATION_sRGB;
  const int scale = file::png_scale(screenshot->get());
  const int css_width = (screenshot->get()->Xsize + scale - 1) / scale;
  const int css_height = (screenshot->get()->Ysize + scale - 1) / scale;
  const double zoom = platform::render_zoom_for(css_width, css_height);
  if (scale == 1 && zoom == 1.0) return compare_pictures(screenshot->get(), picture);
  // The page is drawn in CSS pixels (at its zoom); the screenshot comes down to them rather than the render up.
  g_autoptr(VipsImage) reduced = nullptr;
  if (vips_resize(screenshot->get(), &reduced, zoom / scale, nullptr))
    return file::vips_failure("cannot bring the screenshot to the page's scale");
  return compare_pictures(reduced, picture);
}

Result<std::string> render_png_for(const std::string& path, const std::string& markup, const markup::Stack& stack) {
  auto viewport = screenshot_viewport(path);
  if (!viewport) return viewport.error();
  auto render = render_on_main(markup, stack, *viewport);
  if (!render) return with_context("cannot render the markup: ", render.error());
  // Cut or padded to the viewport as drawn.
  const Viewport drawn{static_cast<int>(std::ceil(viewport->width * viewport->zoom)),
                       static_cast<int>(std::ceil(viewport->height * viewport->zoom)), viewport->scale, viewport->zoom};
  return encode_render(*render, &drawn);
}

Result<nlohmann::json> score_markup(const std::string& path, const std::string& markup, const markup::Stack& stack) {
  auto viewport = screenshot_viewport(path);
  if (!viewport) return viewport.error();
  auto render = render_on_main(markup, stack, *viewport);
  if (!render) return with_context("cannot render the markup: ", render.error());
  auto comparison = compare_with_screenshot(path, *render);
  if (!comparison) return comparison.error();
  auto render_png = encode_render(*render);
  if (!render_png) return render_png.error();
  // One decimal: enough to tell two versions apart, no false precision.
  const double score = std::round(comparison->score * 10.0) / 10.0;
  return nlohmann::json{{"score", score},
                        {"render", data_url(*render_png)},
                        {"diff", data_url(comparison->diff_png)},
                        {"width", viewport->width},
                        {"height", viewport->height}};
}

}  // namespace nw::fidelity
