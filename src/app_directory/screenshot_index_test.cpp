// The kept listing against a fresh one, after changes made behind its back in a real folder.
#include "app_directory/screenshot_index.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "app_directory/app_directory.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, time_t seconds) {
  std::ofstream(path) << "x";
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

nlohmann::json fresh_listing(const fs::path& folder) {
  auto listing = list_images_in_folder_sorted(folder);
  EXPECT_TRUE(listing);
  if (!listing || !listing->has_value()) return nullptr;
  return nlohmann::json(**listing);
}

// The monitor reports through the main loop, so the loop runs until the kept listing has
// caught up or a generous bound has passed.
nlohmann::json kept_listing_once_settled(ScreenshotIndex& index, const fs::path& folder) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  nlohmann::json kept;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    auto listed = index.files_json();
    EXPECT_TRUE(listed);
    kept = listed ? *listed : nlohmann::json();
    if (kept == fresh_listing(folder)) return kept;
    g_usleep(10'000);
  }
  return kept;
}

struct Change {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& elsewhere)> apply;
};

TEST(ScreenshotIndexTest, KeptListingMatchesAFreshOneAfterOutsideChanges) {
  const Change changes[] = {
      {"a screenshot added", [](const fs::path& f, const fs::path&) { write_file(f / "new.png", 1'700'000'900); }},
      {"an older one added", [](const fs::path& f, const fs::path&) { write_file(f / "old.jpeg", 1'600'000'000); }},
      {"a screenshot removed", [](const fs::path& f, const fs::path&) { fs::remove(f / "b.png"); }},
      {"renamed to another image name",
       [](const fs::path& f, const fs::path&) { fs::rename(f / "a.png", f / "renamed.png"); }},
      {"renamed away from an image name",
       [](const fs::path& f, const fs::path&) { fs::rename(f / "c.png", f / "c.txt"); }},
      {"renamed to an image name",
       [](const fs::path& f, const fs::path&) { fs::rename(f / "notes.txt", f / "n.png"); }},
      {"renamed over another screenshot",
       [](const fs::path& f, const fs::path&) { fs::rename(f / "a.png", f / "c.png"); }},
      {"touched to the top",
       [](const fs::path& f, const fs::path&) {
         const timespec times[2] = {{1'800'000'000, 0}, {1'800'000'000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, (f / "a.png").c_str(), times, 0), 0);
       }},
      {"moved in from elsewhere",
       [](const fs::path& f, const fs::path& e) {
         write_file(e / "moved.png", 1'700'000'500);
         fs::rename(e / "moved.png", f / "moved.png");
       }},
      {"moved out", [](const fs::path& f, const fs::path& e) { fs::rename(f / "b.png", e / "b.png"); }},
      {"replaced by a link",
       [](const fs::path& f, const fs::path& e) {
         fs::remove(f / "a.png");
         write_file(e / "target.png", 1'700'000'000);
         fs::create_symlink(e / "target.png", f / "a.png");
       }},
      {"the folder removed", [](const fs::path& f, const fs::path&) { fs::remove_all(f); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    g_autofree gchar* made = g_dir_make_tmp("nw-index-XXXXXX", nullptr);
    const fs::path root = made;
    const fs::path folder = root / "screenshots";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    write_file(folder / "a.png", 1'700'000'100);
    write_file(folder / "b.png", 1'700'000'200);
    write_file(folder / "c.png", 1'700'000'300);
    write_file(folder / "notes.txt", 1'700'000'400);
    {
      ScreenshotIndex index(folder);
      auto before = index.files_json();
      ASSERT_TRUE(before);
      ASSERT_EQ(*before, fresh_listing(folder));

      change.apply(folder, elsewhere);
      const nlohmann::json expected = fresh_listing(folder);
      ASSERT_NE(expected, *before) << "the change must show in a fresh listing";
      EXPECT_EQ(kept_listing_once_settled(index, folder), expected);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
}

// The capture tells the index of its file itself: the listing holds it without the main loop.
TEST(ScreenshotIndexTest, AnEntryRefreshedByNameShowsAtOnce) {
  g_autofree gchar* made = g_dir_make_tmp("nw-index-XXXXXX", nullptr);
  const fs::path folder = made;
  write_file(folder / "a.png", 1'700'000'100);
  ScreenshotIndex index(folder);
  ASSERT_TRUE(index.files_json());
  write_file(folder / "capture.png", 1'700'000'200);
  index.refresh_entry("capture.png");
  auto listed = index.files_json();
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, nlohmann::json({(folder / "capture.png").string(), (folder / "a.png").string()}));
  index.refresh_entry("../a.png");  // never a name outside the folder
  EXPECT_EQ(*index.files_json(), *listed);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// A flood of renames in the folder is read in one pass once it stops, not one look per report
// (870,000 renames had the main thread answering the page seconds late); a few changes are still
// read by name.
TEST(ScreenshotIndexTest, ABurstOfRenamesIsReadOnceWhenItStops) {
  struct Case {
    const char* what;
    int renames;
    uint64_t most_folder_reads;
    uint64_t most_entry_reads;
  };
  const Case cases[] = {
      {"a few renames", 3, 0, 12},
      {"20,000 renames", 20'000, 1, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_autofree gchar* made = g_dir_make_tmp("nw-index-XXXXXX", nullptr);
    const fs::path folder = made;
    write_file(folder / "a.png", 1'700'000'100);
    write_file(folder / "b.png", 1'700'000'200);
    ScreenshotIndex index(folder);
    ASSERT_TRUE(index.files_json());
    const auto before = index.reads();
    for (int i = 0; i < c.renames; ++i) {
      const std::string from = i == 0 ? "a.png" : "r" + std::to_string((i - 1) % 100) + ".png";
      fs::rename(folder / from, folder / ("r" + std::to_string(i % 100) + ".png"));
    }
    EXPECT_EQ(kept_listing_once_settled(index, folder), fresh_listing(folder));
    // Past the last report, whatever is still queued is read too.
    const auto settle_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle_end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10'000);
    }
    EXPECT_EQ(*index.files_json(), fresh_listing(folder));
    EXPECT_LE(index.reads().folder - before.folder, c.most_folder_reads);
    EXPECT_LE(index.reads().entries - before.entries, c.most_entry_reads);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace
}  // namespace nw::app_directory
