#include "main/export_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace nw::main {
namespace {

namespace fs = std::filesystem;

class ExportFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("nw-export-folder-" + std::to_string(::getpid()));
    fs::create_directories(root / "last");
    fs::create_directories(root / "Documents");
    fs::create_directories(root / "home");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(ExportFolderTest, TheFirstChoiceThatIsAFolderWins) {
  const fs::path gone = root / "removed";
  const fs::path file = root / "a-file";
  { std::ofstream(file) << "x"; }
  struct Case {
    const char* what;
    FolderChoices choices;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"the last folder", {root / "last", root / "Documents", root / "home"}, root / "last"},
      {"a last folder removed meanwhile", {gone, root / "Documents", root / "home"}, root / "Documents"},
      {"a last 'folder' that is a file", {file, root / "Documents", root / "home"}, root / "Documents"},
      {"a relative last folder (never the working folder)",
       {fs::path("last"), std::nullopt, root / "home"},
       root / "home"},
      {"no documents folder", {std::nullopt, std::nullopt, root / "home"}, root / "home"},
      {"nothing at all", {std::nullopt, gone, std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(export_start_folder(c.choices), c.expected) << c.what;
}

TEST_F(ExportFolderTest, TheFolderOfWhatWasWrittenIsRemembered) {
  EXPECT_EQ(remembered_export_folder(root / "last" / "page.html"),
            (nlohmann::json{{LAST_EXPORT_FOLDER, (root / "last").string()}}));
  const auto choices = user_folder_choices(remembered_export_folder(root / "last" / "project"));
  EXPECT_EQ(choices.last, root / "last");
  EXPECT_FALSE(user_folder_choices(nlohmann::json{{LAST_EXPORT_FOLDER, 3}}).last.has_value());
}

}  // namespace
}  // namespace nw::main
