// The score against people's order of things: every page of the calibration set is drawn by
// Debian's Chromium as the screenshot (another engine, as a real screenshot is), and each
// candidate is drawn by our renderer and scored against it. The table is printed; the targets are
// the ones the score is built to meet.
#include <gtest/gtest.h>
// then the rest
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fidelity/calibration_pages.h"
#include "fidelity/score_markup.h"
#include "fidelity/screenshot_reading.h"
#include "platform/main_thread.h"
#include "platform/testing/x11_test_server.h"

namespace nw::fidelity {
namespace {

namespace fs = std::filesystem;
using calibration::Variant;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The screenshot of `markup` as Chromium draws it, kept at `png`.
bool chromium_screenshot(const std::string& markup, const fs::path& dir, const std::string& name, std::string& png) {
  const fs::path html = dir / (name + ".html");
  std::ofstream(html) << "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>" << markup
                      << "</body></html>";
  png = (dir / (name + ".png")).string();
  const std::string shot_arg = "--screenshot=" + png;
  const std::string profile_arg = "--user-data-dir=" + (dir / "chromium-profile").string();
  const std::string size_arg = "--window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight);
  const std::string url = "file://" + html.string();
  const char* argv[] = {"chromium",
                        "--headless",
                        "--no-sandbox",
                        "--disable-gpu",
                        "--hide-scrollbars",
                        "--force-device-scale-factor=1",
                        size_arg.c_str(),
                        profile_arg.c_str(),
                        shot_arg.c_str(),
                        url.c_str(),
                        nullptr};
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  const gboolean ran = g_spawn_sync(
      nullptr, const_cast<char**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, nullptr, nullptr, &status, &error);
  return ran && status == 0 && fs::exists(png);
}

nlohmann::json score_on_worker(const std::string& shot, const std::string& markup) {
  std::optional<Result<nlohmann::json>> answer;
  std::thread worker([&] {
    auto result = score_markup(shot, markup);
    platform::post_to_main([&answer, result] { answer.emplace(result); });
  });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  EXPECT_TRUE(answer->ok()) << answer->error().message;
  return answer->ok() ? **answer : nlohmann::json{{"score", -1}};
}

struct Candidate {
  const char* name;
  int rank;  // a person's order: higher is closer to the screenshot
  double at_least, at_most;
};

// "Below all of those": a missing block or a changed layout scores under every candidate above it,
// checked per page below.
const std::vector<Candidate> kCandidates = {
    {"same page", 7, 95, 100},        {"re-wrapped", 6, 85, 100},         {"moved a few px", 6, 85, 100},
    {"one word changed", 5, 75, 100}, {"one colour changed", 5, 75, 100}, {"block missing", 4, 0, 100},
    {"layout changed", 4, 0, 100},    {"another page", 1, 0, 30},         {"blank page", 0, 0, 30},
};

// Kendall's tau over the pairs a person tells apart: +1 for each pair the score orders the same
// way, -1 for each it orders the other way or ties.
double kendall_tau(const std::vector<int>& ranks, const std::vector<double>& scores) {
  int agree = 0, pairs = 0;
  for (size_t i = 0; i < ranks.size(); ++i) {
    for (size_t j = i + 1; j < ranks.size(); ++j) {
      if (ranks[i] == ranks[j]) continue;
      ++pairs;
      agree += (ranks[i] > ranks[j]) == (scores[i] > scores[j]) && scores[i] != scores[j] ? 1 : -1;
    }
  }
  return pairs > 0 ? double(agree) / pairs : 1.0;
}

// One kind of page per test, so that each stays well inside the test time limit on a slow machine.
class Calibration : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(platform::testing::start_xvfb("1280x800x24").empty());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    platform::bind_main_thread();
  }
  void SetUp() override {
    char pattern[] = "/tmp/fidelity-calibration-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir_ = pattern;
    g_setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), TRUE);
  }
  void TearDown() override {
    if (g_getenv("NOTEWICK_CALIBRATION_KEEP") == nullptr) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_P(Calibration, ScoresFollowThePersonsOrder) {
  const auto& kinds = calibration::kinds();
  std::printf("%-14s %-20s %6s  %6s %6s %6s %6s\n", "page", "candidate", "score", "layout", "text", "colour", "visual");
  {
    const size_t k = GetParam();
    const auto& kind = kinds[k];
    std::string shot;
    ASSERT_TRUE(chromium_screenshot(kind.page(Variant::Same), dir_, "kind" + std::to_string(k), shot)) << kind.name;
    if (k == 0) {
      // The text hint a generation carries: the lines as read, light-on-colour ones too.
      auto lines = screenshot_text_lines(shot);
      ASSERT_TRUE(lines.ok()) << lines.error().message;
      for (const char* line : {"Sign in to your account", "Forgot password?", "Sign in", "No account yet? Create one"})
        EXPECT_NE(std::find(lines->begin(), lines->end(), line), lines->end()) << line;
    }
    const std::vector<std::string> markups = {kind.page(Variant::Same),
                                              kind.page(Variant::Rewrapped),
                                              kind.page(Variant::Offset),
                                              kind.page(Variant::WordChanged),
                                              kind.page(Variant::ColourChanged),
                                              kind.page(Variant::BlockMissing),
                                              kind.page(Variant::LayoutChanged),
                                              kinds[(k + 1) % kinds.size()].page(Variant::Same),
                                              ""};
    std::vector<int> ranks;
    std::vector<double> scores;
    for (size_t c = 0; c < kCandidates.size(); ++c) {
      const Candidate& candidate = kCandidates[c];
      const nlohmann::json reply = score_on_worker(shot, markups[c]);
      const double score = reply["score"].get<double>();
      const nlohmann::json& parts = reply["parts"];
      std::printf("%-14s %-20s %6.1f  %6.1f %6.1f %6.1f %6.1f\n", kind.name, candidate.name, score,
                  parts.value("layout", 0.0), parts.value("text", 0.0), parts.value("colour", 0.0),
                  parts.value("visual", 0.0));
      // The line bench/fidelity/fit.py fits the weights to.
      std::printf("parts %zu %zu %d %.4f %.4f %.4f %.4f\n", k, c, candidate.rank, parts.value("layout", 0.0) / 100,
                  parts.value("text", 0.0) / 100, parts.value("colour", 0.0) / 100, parts.value("visual", 0.0) / 100);
      if (g_getenv("NOTEWICK_CALIBRATION_DIFFERENCES") != nullptr)
        for (const auto& d : reply["differences"]) std::printf("      %s\n", d["text"].get<std::string>().c_str());
      EXPECT_GE(score, candidate.at_least) << kind.name << ": " << candidate.name;
      EXPECT_LE(score, candidate.at_most) << kind.name << ": " << candidate.name;
      ranks.push_back(candidate.rank);
      scores.push_back(score);
    }
    // Below identical: a changed word or colour.
    EXPECT_LT(scores[3], scores[0]) << kind.name;
    EXPECT_LT(scores[4], scores[0]) << kind.name;
    // A missing block or a changed layout below everything from the same page to a changed colour.
    for (size_t worse : {size_t(5), size_t(6)})
      for (size_t better = 0; better <= 4; ++better)
        EXPECT_LT(scores[worse], scores[better])
            << kind.name << ": " << kCandidates[worse].name << " vs " << kCandidates[better].name;
    const double tau = kendall_tau(ranks, scores);
    std::printf("%-14s Kendall tau %.2f\n", kind.name, tau);
    EXPECT_GE(tau, 0.7) << kind.name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfPage, Calibration, ::testing::Range(size_t{0}, calibration::kinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& kind) {
                           std::string name = calibration::kinds()[kind.param].name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace nw::fidelity
