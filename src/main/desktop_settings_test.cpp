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

// GLib reads XDG_CONFIG_HOME once per process: one temporary folder for all tests, emptied
// after each.
class DesktopSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_autofree char* made = g_dir_make_tmp("nw-desktop-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    home_ = made;
    g_setenv("XDG_CONFIG_HOME", home_.c_str(), TRUE);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home_); }
  void TearDown() override {
    for (const auto& entry : std::filesystem::directory_iterator(home_)) std::filesystem::remove_all(entry);
  }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline std::filesystem::path home_;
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

TEST(AutostartEntry, QuotesThePathAsDesktopEntriesRequire) {
  // Exec as a launcher reads it (after the key file's own unescaping): in double quotes, with
  // ", `, $ and \ escaped by a backslash.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/notewick", R"("/usr/bin/notewick")"}, {"/opt/a b/notewick", R"("/opt/a b/notewick")"},
      {"/home/a$HOME/x", R"("/home/a\$HOME/x")"},      {"/tmp/`n`/q\"x\"", R"("/tmp/\`n\`/q\"x\"")"},
      {"/tmp/back\\slash", R"("/tmp/back\\slash")"},
  };
  for (const auto& [program, exec_value] : cases) {
    const std::string text = autostart_entry(program);
    g_autoptr(GKeyFile) entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(entry, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr)) << text;
    g_autofree char* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
    EXPECT_STREQ(exec, exec_value) << program;
    g_auto(GStrv) argv = nullptr;
    int argc = 0;
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
    ASSERT_EQ(argc, 1) << exec;
    EXPECT_STREQ(argv[0], program) << exec;
  }
}

}  // namespace
}  // namespace nw::main
