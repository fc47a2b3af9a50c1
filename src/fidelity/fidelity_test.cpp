// The score on real pictures: every screenshot here is a page the app's own renderer drew,
// under a private Xvfb, saved the way captures are saved.
#include <gtest/gtest.h>
// then the rest
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "fidelity/score_markup.h"
#include "fidelity/screenshot_reading.h"
#include "platform/main_thread.h"
#include "platform/render.h"
#include "platform/testing/x11_test_server.h"
#include "screenshot/capture_screen.h"
#include "utils/file/test_pictures.h"

namespace nw::fidelity {
namespace {

namespace fs = std::filesystem;
using platform::RgbaImage;

// A small interface: a header bar, a card with a coloured button, a row of tiles.
std::string page(const std::string& button = "bg-blue-600", int card_top = 24) {
  return "<div class=\"h-12 bg-slate-800 text-white flex items-center px-4 font-bold\">Orders</div>"
         "<div class=\"absolute left-6 w-80 p-4 rounded-lg shadow border\" style=\"top:" +
         std::to_string(72 + card_top) +
         "px\"><h2 class=\"text-lg font-semibold\">New order</h2><p class=\"text-sm text-gray-600\">"
         "Fill in the details below.</p><button class=\"mt-3 px-4 py-2 text-white rounded " +
         button +
         "\">Save order</button></div>"
         "<div class=\"absolute left-6 flex gap-3\" style=\"top:260px\">"
         "<div class=\"w-24 h-24 bg-amber-300\"></div><div class=\"w-24 h-24 bg-emerald-400\"></div>"
         "<div class=\"w-24 h-24 bg-rose-400\"></div></div>";
}

// A test process's first render starts the renderer's web process and the Tailwind runtime; on a
// loaded machine under the sanitizers that alone can take seconds, so pages that do settle get a
// generous limit here. The refused pages below set their own.
Result<RgbaImage> render_request(platform::RenderRequest request) {
  std::optional<Result<RgbaImage>> answer;
  platform::render_markup(std::move(request),
                          [&answer](Result<RgbaImage> result) { answer.emplace(std::move(result)); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return std::move(*answer);
}

Result<RgbaImage> render(const std::string& markup, int width, int height,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(30'000)) {
  return render_request({markup, width, height, limit});
}

// A render with its layout, as the score reads it.
Result<platform::RenderedPage> render_with_layout(const std::string& markup, int width, int height) {
  std::optional<Result<platform::RenderedPage>> answer;
  platform::RenderRequest request{markup, width, height, std::chrono::milliseconds(30'000)};
  request.read_layout = true;
  platform::render_page(std::move(request),
                        [&answer](Result<platform::RenderedPage> result) { answer.emplace(std::move(result)); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return std::move(*answer);
}

// compare_with_screenshot from a worker, the main loop running meanwhile.
Result<Scored> compare_on_worker(const std::string& shot, const platform::RenderedPage& page) {
  std::optional<Result<Scored>> answer;
  std::thread worker([&] {
    auto result = compare_with_screenshot(shot, page);
    platform::post_to_main([&answer, result] { answer.emplace(result); });
  });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return std::move(*answer);
}

RgbaImage cropped(const RgbaImage& image, uint32_t width, uint32_t height) {
  RgbaImage out{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = image.pixels.data() + size_t(y) * image.width * 4;
    out.pixels.insert(out.pixels.end(), row, row + size_t(width) * 4);
  }
  return out;
}

platform::RenderedPage cropped(const platform::RenderedPage& page, uint32_t width, uint32_t height) {
  return {cropped(page.picture, width, height), page.layout};
}

// The parts and the differences, for a failure's message.
std::string describe(const Scored& scored) {
  const Parts& p = scored.measured.parts;
  std::string text = "layout " + std::to_string(p.layout) + " text " + std::to_string(p.text) + " colour " +
                     std::to_string(p.colour) + " visual " + std::to_string(p.visual);
  for (const Difference& d : scored.measured.differences) text += "\n  " + d.text;
  return text;
}

class Fidelity : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;

  static void SetUpTestSuite() {
    ASSERT_FALSE(platform::testing::start_xvfb("1280x800x24").empty());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    platform::bind_main_thread();
  }
  void SetUp() override {
    char pattern[] = "/tmp/fidelity-test-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The screenshot's reading is kept in the results folder: a folder of the test's own.
    g_setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), TRUE);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The reference page, rendered and saved as a capture at `scale`.
  std::string screenshot(int scale = 1) {
    auto picture = render(page(), kWidth, kHeight);
    EXPECT_TRUE(picture.ok()) << (picture ? "" : picture.error().message);
    std::string path = (dir_ / ("shot" + std::to_string(scale) + ".png")).string();
    EXPECT_TRUE(screenshot::write_png(cropped(*picture, kWidth, kHeight), path, scale).ok());
    return path;
  }

  fs::path dir_;
};

// A render of another size is cut or padded with white, never stretched: an identical top-left
// part still matches, whatever lies outside the screenshot.
TEST_F(Fidelity, RendersLargerOrSmallerThanTheScreenshotAreCutOrPadded) {
  const std::string shot = screenshot();
  auto full = render_with_layout(page(), kWidth, kHeight);
  ASSERT_TRUE(full.ok());
  // A taller document: content far below the fold makes the full-document picture taller.
  auto taller = render_with_layout(page() + "<div style=\"height:1200px\"></div><p>Below</p>", kWidth, kHeight);
  ASSERT_TRUE(taller.ok());
  EXPECT_GT(taller->picture.height, uint32_t(kHeight));
  auto larger = compare_on_worker(shot, *taller);
  ASSERT_TRUE(larger.ok());
  EXPECT_GE(larger->score, 97);
  // A picture missing its bottom part, where the page is white anyway, is padded with white.
  auto smaller = compare_on_worker(shot, cropped(*full, kWidth, 370));
  ASSERT_TRUE(smaller.ok());
  EXPECT_GE(smaller->score, 97);
  // Missing the tiles is a real difference.
  auto missing = compare_on_worker(shot, cropped(*full, kWidth, 250));
  ASSERT_TRUE(missing.ok());
  EXPECT_LT(missing->score, smaller->score - 5);
}

// A capture at scale 2 is rendered at half its pixel size and compared in CSS pixels.
TEST_F(Fidelity, ScaleRecordedInTheCaptureSetsTheViewport) {
  auto rendered = render_with_layout(page(), kWidth, kHeight);
  ASSERT_TRUE(rendered.ok());
  const RgbaImage* picture = &rendered->picture;
  const std::string plain = screenshot(1);
  auto viewport = screenshot_viewport(plain);
  ASSERT_TRUE(viewport.ok());
  EXPECT_EQ(viewport->scale, 1);
  EXPECT_EQ(viewport->width, kWidth);
  // Upscaling a render stands in for a capture of a doubled display.
  RgbaImage doubled{kWidth * 2, kHeight * 2, {}};
  doubled.pixels.resize(size_t(doubled.width) * doubled.height * 4);
  for (uint32_t y = 0; y < doubled.height; ++y)
    for (uint32_t x = 0; x < doubled.width; ++x)
      std::memcpy(&doubled.pixels[(size_t(y) * doubled.width + x) * 4],
                  &picture->pixels[(size_t(y / 2) * picture->width + x / 2) * 4], 4);
  const std::string hidpi = (dir_ / "hidpi.png").string();
  ASSERT_TRUE(screenshot::write_png(doubled, hidpi, 2).ok());
  viewport = screenshot_viewport(hidpi);
  ASSERT_TRUE(viewport.ok());
  EXPECT_EQ(viewport->scale, 2);
  EXPECT_EQ(viewport->width, kWidth);
  EXPECT_EQ(viewport->height, kHeight);
  auto result = compare_on_worker(hidpi, *rendered);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The page has a dozen words: one the reader misses at this scale costs some points.
  EXPECT_GE(result->score, 90) << describe(*result);
}

// Pages that cannot be compared end with an error, and the main loop keeps running meanwhile.
TEST_F(Fidelity, RefusedRendersEndWithAnErrorWhileTheLoopRuns) {
  struct Case {
    const char* name;
    std::string markup;
    const char* reason;
  };
  const Case cases[] = {
      {"a script that never ends", "<script>for (;;) {}</script>", "did not settle"},
      {"a script that never ends after load",
       "<p>hi</p><script>addEventListener('load', () => setTimeout(() => { for (;;) {} }, 0))</script>",
       "did not settle"},
      // WebKit holds the navigation back and the load never ends: it is the time limit that stops
      // it, or the refused navigation where WebKit asks first; either way it ends with an error.
      {"a page that navigates", "<script>location.href = '/elsewhere'</script>", "the page"},
      {"a markup of 5 MB", std::string(5 * 1024 * 1024, 'x'), "too large"},
  };
  for (const Case& c : cases) {
    int ticks = 0;
    const guint ticker = g_timeout_add(
        50,
        [](gpointer count) -> gboolean {
          ++*static_cast<int*>(count);
          return G_SOURCE_CONTINUE;
        },
        &ticks);
    auto picture = render(c.markup, kWidth, kHeight, std::chrono::milliseconds(2'000));
    g_source_remove(ticker);
    ASSERT_FALSE(picture.ok()) << c.name;
    EXPECT_NE(picture.error().message.find(c.reason), std::string::npos) << c.name << ": " << picture.error().message;
    if (std::string(c.reason) == "did not settle") {
      EXPECT_GT(ticks, 20) << c.name << ": the loop was held up";
    }
  }
  // The renderer still works after a stopped page.
  EXPECT_TRUE(render(page(), kWidth, kHeight).ok());
}

// Renders reuse one view: each gets the viewport it asks for and a page of its own, whatever the
// page before it left behind (globals, timers, classes).
TEST_F(Fidelity, EachRenderHasItsOwnViewportAndPage) {
  const std::string leaves_state =
      "<div class=\"bg-red-500 h-10\"></div><script>window.leftOver = true;"
      "setTimeout(() => { document.body.style.background = 'black'; }, 50);</script>";
  const std::string reads_state =
      "<p>plain</p><script>if (window.leftOver) document.body.style.background = 'black';</script>";
  const struct {
    int width;
    int height;
    std::string markup;
  } renders[] = {{kWidth, kHeight, leaves_state}, {320, 200, reads_state}, {kWidth, kHeight, reads_state}};
  for (const auto& r : renders) {
    auto picture = render(r.markup, r.width, r.height);
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    EXPECT_EQ(picture->width, uint32_t(r.width));
    EXPECT_EQ(picture->height, uint32_t(r.height));
    if (r.markup == reads_state) {
      // The bottom-right corner is the page's background: white, as nothing of the first page ran.
      const uint8_t* corner = &picture->pixels[(size_t(r.height - 1) * picture->width + (r.width - 1)) * 4];
      EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255) << r.width << "x" << r.height;
    }
  }
}

// The screenshot's reading is kept beside the results and used again; a screenshot whose bytes
// changed is read again, and a damaged kept reading is made anew.
TEST_F(Fidelity, TheReadingIsKeptAndMadeAgainWhenTheScreenshotChanges) {
  const std::string shot = screenshot();
  auto read = [&shot] {
    std::optional<Result<std::vector<std::string>>> lines;
    std::thread worker([&] { lines.emplace(screenshot_text_lines(shot)); });
    worker.join();
    EXPECT_TRUE(lines->ok()) << lines->error().message;
    return lines->ok() ? **lines : std::vector<std::string>{};
  };
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(read(), "Save order"));
  const fs::path kept = dir_ / "data" / "io.notewick.Notewick" / "results" / "shot1.png.reading.json";
  ASSERT_TRUE(fs::exists(kept));
  const auto written = fs::last_write_time(kept);
  EXPECT_TRUE(has(read(), "Save order"));
  EXPECT_EQ(fs::last_write_time(kept), written) << "read again though the screenshot did not change";

  // Another picture under the same name.
  auto other = render("<p class=\"p-8 text-3xl\">Quarterly report</p>", kWidth, kHeight);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(screenshot::write_png(cropped(*other, kWidth, kHeight), shot).ok());
  auto lines = read();
  EXPECT_TRUE(has(lines, "Quarterly report"));
  EXPECT_FALSE(has(lines, "Save order"));

  std::ofstream(kept) << "{\"version\": 1, \"sha256\": ";
  EXPECT_TRUE(has(read(), "Quarterly report"));
}

// The command's path: a worker waits for the render that runs on the main thread.
TEST_F(Fidelity, ScoreMarkupAnswersFromAWorker) {
  const std::string shot = screenshot();
  std::optional<Result<nlohmann::json>> answer;
  std::thread worker([&] {
    auto result = score_markup(shot, page());
    platform::post_to_main([&answer, result] { answer.emplace(result); });
  });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  ASSERT_TRUE(answer->ok()) << answer->error().message;
  const nlohmann::json& reply = **answer;
  std::printf("%s\n", reply["parts"].dump().c_str());
  for (const auto& d : reply["differences"]) std::printf("  %s\n", d["text"].get<std::string>().c_str());
  EXPECT_GE(reply["score"].get<double>(), 97);
  for (const char* part : {"layout", "text", "colour", "visual"})
    EXPECT_GE(reply["parts"][part].get<double>(), 95) << part;
  EXPECT_TRUE(reply["differences"].is_array());
  EXPECT_EQ(reply["render"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(reply["diff"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(reply["width"], kWidth);

  auto missing = score_markup((dir_ / "missing.png").string(), page());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("cannot read the screenshot"), std::string::npos);
}

// A screenshot's size is read from its header first: one claiming 12,000 x 12,000 pixels in a few
// hundred bytes is refused before a viewport of that size is rendered.
TEST_F(Fidelity, AScreenshotClaimingTooManyPixelsIsRefusedByItsHeader) {
  const fs::path huge = dir_ / "huge.png";
  std::ofstream(huge, std::ios::binary) << file::test_pictures::png_claiming_size(12000, 12000);
  const std::string reason = "12000 x 12000 pixels, more than the 40 million a picture may have";
  auto viewport = screenshot_viewport(huge.string());
  ASSERT_FALSE(viewport.ok());
  EXPECT_NE(viewport.error().message.find(reason), std::string::npos) << viewport.error().message;
  auto scored = score_markup(huge.string(), page());
  ASSERT_FALSE(scored.ok());
  EXPECT_NE(scored.error().message.find(reason), std::string::npos) << scored.error().message;
}

// A capture records its display's scale, fractions included; the viewport is its pixels over that
// scale, rounded up.
TEST_F(Fidelity, TheViewportIsTheCapturesPixelsOverItsRecordedScale) {
  struct Case {
    uint32_t width, height;
    double scale;
    int css_width, css_height;
  };
  const Case cases[] = {{900, 675, 1.5, 600, 450},   {901, 676, 1.5, 601, 451}, {1000, 500, 1.25, 800, 400},
                        {1280, 800, 1.75, 732, 458}, {641, 400, 2, 321, 200},   {640, 400, 1, 640, 400}};
  for (const Case& c : cases) {
    RgbaImage shot{c.width, c.height, std::vector<uint8_t>(size_t(c.width) * c.height * 4, 255)};
    const std::string path = (dir_ / "scaled.png").string();
    ASSERT_TRUE(screenshot::write_png(shot, path, c.scale).ok());
    auto viewport = screenshot_viewport(path);
    ASSERT_TRUE(viewport.ok()) << viewport.error().message;
    EXPECT_EQ(viewport->scale, c.scale) << c.width << " at " << c.scale;
    EXPECT_EQ(viewport->width, c.css_width) << c.width << " at " << c.scale;
    EXPECT_EQ(viewport->height, c.css_height) << c.height << " at " << c.scale;
  }
}

// A large viewport keeps its layout (in CSS pixels) but is drawn within the renderer's pixel
// bound; a document far taller than its viewport is drawn as far as the viewport shows.
TEST_F(Fidelity, LargeViewportsAndDocumentsAreDrawnWithinThePixelBound) {
  const std::string half = "<div style=\"width:3000px;height:100px;background:#f00\"></div>";
  auto unbounded = render(half, 6000, 3000);
  ASSERT_FALSE(unbounded.ok());
  EXPECT_NE(unbounded.error().message.find("too large to render"), std::string::npos) << unbounded.error().message;

  platform::RenderRequest request{half, 6000, 3000};
  request.zoom = platform::render_zoom_for(6000, 3000);
  auto drawn = render_request(request);
  ASSERT_TRUE(drawn.ok()) << drawn.error().message;
  EXPECT_LE(double(drawn->width) * drawn->height, platform::kMaxRenderPixels * 1.01);
  EXPECT_EQ(drawn->width, uint32_t(std::ceil(6000 * request.zoom)));
  // The red block is half the layout's width, as at 6,000 CSS pixels.
  const auto red_at = [&](double x) { return drawn->pixels[(size_t(20) * drawn->width + size_t(x)) * 4 + 1] < 50; };
  EXPECT_TRUE(red_at(3000 * request.zoom - 5));
  EXPECT_FALSE(red_at(3000 * request.zoom + 5));

  auto tall = render("<div style=\"height:200000px;background:#0f0\"></div>", kWidth, kHeight);
  ASSERT_TRUE(tall.ok()) << tall.error().message;
  EXPECT_EQ(tall->height, uint32_t(kHeight));
}

}  // namespace
}  // namespace nw::fidelity
