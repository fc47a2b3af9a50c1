// Timing program for bench/fidelity/run.sh: from a markup to its score against a 1280x800
// screenshot (render, read the screenshot, compare, encode both pictures), and the render alone
// as the reference. Needs a display. Prints `render_ms`, `score_ms` (medians) and the ratio.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fidelity/score_markup.h"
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
  const std::string shot = std::string(dir) + "/shot.png";
  auto reference = render(dashboard("bg-indigo-600"), 1280, 800);
  if (!reference) {
    std::fprintf(stderr, "%s\n", reference.error().message.c_str());
    return 1;
  }
  reference->height = 800;  // the screenshot is the viewport
  reference->pixels.resize(size_t(1280) * 800 * 4);
  if (!nw::screenshot::write_png(*reference, shot)) return 1;

  const std::string markup = dashboard("bg-emerald-600");  // the result under test differs a little
  std::vector<double> render_ms, score_ms;
  double score = 0;
  for (int i = 0; i < reps; ++i) {
    auto start = Clock::now();
    if (!render(markup, 1280, 800)) return 1;
    render_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    start = Clock::now();
    std::optional<nw::Result<nlohmann::json>> answer;
    std::thread worker([&] {
      auto result = nw::fidelity::score_markup(shot, markup);
      nw::platform::post_to_main([&answer, result] { answer.emplace(result); });
    });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    worker.join();
    score_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!*answer) {
      std::fprintf(stderr, "%s\n", answer->error().message.c_str());
      return 1;
    }
    score = (**answer)["score"].get<double>();
  }
  g_unlink(shot.c_str());
  g_rmdir(dir);
  const double r = median(render_ms), s = median(score_ms);
  std::printf("score %.1f\nrender_ms %.1f\nscore_ms %.1f\nratio %.3f\n", score, r, s, s / r);
  return 0;
}
