// Timing program for bench/fidelity/run.sh. Against a 1280x800 screenshot: the first reading of
// the screenshot (OCR and its areas, kept beside the results), then from a markup to its score
// with the reading kept (render with its layout, read the screenshot, measure, encode both
// pictures), and the render alone as the reference, each measured in this run. Needs a display.
// Prints `first_reading_ms`, `render_ms`, `score_ms` (medians) and the score.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fidelity/score_markup.h"
#include "fidelity/screenshot_reading.h"
#include "platform/main_thread.h"
#include "platform/render.h"
#include "screenshot/capture_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string dashboard(const char* accent) {
  std::string rows;
  for (int i = 0; i < 8; ++i) {
    rows += "<tr class=\"border-b\"><td class=\"p-2\">Order " + std::to_string(1000 + i) +
            "</td><td class=\"p-2 text-gray-500\">Pending</td><td class=\"p-2 text-right\">$" +
            std::to_string(40 + i * 7) + ".00</td></tr>";
  }
  return std::string(
             "<div class=\"flex h-screen\"><aside class=\"w-56 bg-slate-900 text-white p-4 space-y-3\">"
             "<div class=\"text-xl font-bold\">Shop</div><div>Orders</div><div>Products</div><div>Customers</div>"
             "</aside><main class=\"flex-1 p-8 bg-gray-50\"><h1 class=\"text-2xl font-semibold mb-6\">Orders</h1>"
             "<div class=\"grid grid-cols-3 gap-4 mb-6\"><div class=\"p-4 rounded-lg bg-white shadow\">Today "
             "<b>42</b></div><div class=\"p-4 rounded-lg bg-white shadow\">Week <b>310</b></div>"
             "<div class=\"p-4 rounded-lg text-white ") +
         accent + "\">Revenue <b>$9,120</b></div></div><table class=\"w-full bg-white shadow rounded\">" + rows +
         "</table></main></div>";
}

nw::Result<nw::platform::RgbaImage> render(const std::string& markup, int width, int height) {
  std::optional<nw::Result<nw::platform::RgbaImage>> answer;
  nw::platform::render_markup({markup, width, height}, [&answer](auto result) { answer.emplace(std::move(result)); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return std::move(*answer);
}

// `work` on a worker thread, the main loop running meanwhile (the score renders on it); its time.
template <class Work>
double timed_on_worker(Work work) {
  const auto start = Clock::now();
  bool done = false;
  std::thread worker([&] {
    work();
    nw::platform::post_to_main([&done] { done = true; });
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  nw::platform::bind_main_thread();
  g_autofree char* dir = g_dir_make_tmp("bench-fidelity-XXXXXX", nullptr);
  // The reading is kept in the results folder: one of this run's own.
  g_setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), TRUE);
  const std::string shot = std::string(dir) + "/shot.png";
  auto reference = render(dashboard("bg-indigo-600"), 1280, 800);
  if (!reference) {
    std::fprintf(stderr, "%s\n", reference.error().message.c_str());
    return 1;
  }
  reference->height = 800;  // the screenshot is the viewport
  reference->pixels.resize(size_t(1280) * 800 * 4);
  if (!nw::screenshot::write_png(*reference, shot)) return 1;

  std::string failure;
  const double first_reading = timed_on_worker([&] {
    auto lines = nw::fidelity::screenshot_text_lines(shot);
    if (!lines) failure = lines.error().message;
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }

  const std::string markup = dashboard("bg-emerald-600");  // the result under test differs a little
  std::vector<double> render_ms, score_ms;
  double score = 0;
  for (int i = 0; i < reps; ++i) {
    const auto start = Clock::now();
    if (!render(markup, 1280, 800)) return 1;
    render_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::optional<nw::Result<nlohmann::json>> answer;
    score_ms.push_back(timed_on_worker([&] { answer.emplace(nw::fidelity::score_markup(shot, markup)); }));
    if (!*answer) {
      std::fprintf(stderr, "%s\n", answer->error().message.c_str());
      return 1;
    }
    score = (**answer)["score"].get<double>();
  }
  std::filesystem::remove_all(dir);
  std::printf("score %.1f\nfirst_reading_ms %.1f\nrender_ms %.1f\nscore_ms %.1f\n", score, first_reading,
              median(render_ms), median(score_ms));
  return 0;
}
