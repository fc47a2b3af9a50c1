#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "main/autostart.h"
#include "main/background_setting.h"

namespace nw::main {
namespace {

// A fresh XDG_CONFIG_HOME per test; GLib reads it again after g_reload_user_special_dirs_cache.
class DesktopSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree char* made = g_dir_make_tmp("nw-desktop-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    home_ = made;
    g_setenv("XDG_CONFIG_HOME", home_.c_str(), TRUE);
    g_reload_user_special_dirs_cache();
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path home_;
};

TEST_F(DesktopSettings, KeepRunningIsOffUntilStoredAndKeepsOtherMembers) {
  EXPECT_FALSE(keep_running_in_background());
  std::filesystem::create_directories(settings_file().parent_path());
  std::ofstream(settings_file()) << R"({"theme": "dark", "keepRunningInBackground": "yes"})";
  EXPECT_FALSE(keep_running_in_background()) << "only a JSON true turns it on";

  ASSERT_TRUE(store_keep_running_in_background(true));
  EXPECT_TRUE(keep_running_in_background());
  const auto stored = nlohmann::json::parse(read(settings_file()));
  EXPECT_EQ(stored, (nlohmann::json{{"theme", "dark"}, {"keepRunningInBackground", true}}));

  ASSERT_TRUE(store_keep_running_in_background(false));
  EXPECT_FALSE(keep_running_in_background());
}

TEST_F(DesktopSettings, BrokenSettingsFileIsReplacedNotFatal) {
  std::filesystem::create_directories(settings_file().parent_path());
  std::ofstream(settings_file()) << "{not json";
  EXPECT_FALSE(keep_running_in_background());
  ASSERT_TRUE(store_keep_running_in_background(true));
  EXPECT_TRUE(keep_running_in_background());
}

TEST_F(DesktopSettings, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  EXPECT_EQ(autostart_file(), home_ / "autostart" / "io.notewick.Notewick.desktop");
  EXPECT_FALSE(start_at_login());
  ASSERT_TRUE(set_start_at_login(true, "/opt/note wick/bin/notewick"));
  EXPECT_TRUE(start_at_login());

  // The entry is a valid key file whose Exec line GLib splits back into the one program path.
  g_autoptr(GKeyFile) entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(entry, autostart_file().c_str(), G_KEY_FILE_NONE, nullptr));
  g_autofree char* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
  ASSERT_NE(exec, nullptr);
  int argc = 0;
  g_auto(GStrv) argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
  ASSERT_EQ(argc, 1);
  EXPECT_STREQ(argv[0], "/opt/note wick/bin/notewick");

  ASSERT_TRUE(set_start_at_login(false, "/unused"));
  EXPECT_FALSE(start_at_login());
  EXPECT_TRUE(set_start_at_login(false, "/unused")) << "removing twice is no error";
}

TEST(AutostartEntry, QuotesCharactersTheShellWouldExpand) {
  for (const char* program : {"/usr/bin/notewick", "/home/a$HOME/x", "/tmp/back\\slash/`n`", "/tmp/\"q\"/n"}) {
    g_autoptr(GKeyFile) entry = g_key_file_new();
    const std::string text = autostart_entry(program);
    ASSERT_TRUE(g_key_file_load_from_data(entry, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr)) << text;
    g_autofree char* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
    // Desktop launchers hand the Exec value to a shell-like splitter; it must give back the path.
    g_auto(GStrv) argv = nullptr;
    int argc = 0;
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
    ASSERT_EQ(argc, 1) << exec;
    EXPECT_STREQ(argv[0], program) << exec;
  }
}

}  // namespace
}  // namespace nw::main
