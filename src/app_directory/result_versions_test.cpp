#include "app_directory/result_versions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "app_directory/results.h"

namespace {

using namespace nw::app_directory;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kShot = "/home/u/shots/2024-03-07_09-05-42.png";

class ResultVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("versions-" + std::to_string(getpid()));
    fs::remove_all(data_);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    folder_ = data_ / "io.notewick.Notewick" / "results";
  }
  void TearDown() override { fs::remove_all(data_); }

  fs::path versions_file() const { return folder_ / "2024-03-07_09-05-42.png.versions.json"; }
  void write_versions_file(const std::string& text) const {
    fs::create_directories(folder_);
    std::ofstream(versions_file()) << text;
  }
  // The ids of a listing, in its order, and which one is current.
  static std::string ids(const json& listing) {
    std::ostringstream out;
    for (const json& v : listing) out << v["id"].get<int64_t>() << (v["current"].get<bool>() ? "* " : " ");
    return out.str();
  }

  fs::path data_;
  fs::path folder_;
};

TEST_F(ResultVersions, AddedVersionsListNewestFirstAndTheNewestOpens) {
  EXPECT_EQ(*list_result_versions(kShot), json::array());
  ASSERT_TRUE(add_result_version(kShot, "<p>one</p>", std::nullopt).ok());
  ASSERT_TRUE(add_result_version(kShot, "<p>two</p>", 87.5).ok());
  auto listing = add_result_version(kShot, "<p>three \xc3\xa9</p>", 91.0);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_EQ(ids(*listing), "3* 2 1 ");
  EXPECT_EQ(*list_result_versions(kShot), *listing);
  EXPECT_EQ((*listing)[1]["score"], 87.5);
  EXPECT_EQ((*listing)[2]["score"], nullptr);
  EXPECT_EQ((*listing)[0]["savedAt"].get<std::string>().size(), std::string("2024-03-07T09:05:42Z").size());
  EXPECT_EQ(*load_result(kShot), "<p>three \xc3\xa9</p>");
  EXPECT_EQ(*result_files_json(), json({"2024-03-07_09-05-42.png"}));  // the versions file is no result
}

TEST_F(ResultVersions, AnEditKeptAsAVersionIsMarkedAndTheVersionItCameFromStays) {
  ASSERT_TRUE(add_result_version(kShot, "<p>answer</p>", 80.0).ok());
  auto listing = add_result_version(kShot, "<p>answer!</p>", std::nullopt, VersionOrigin::Edit);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_EQ(ids(*listing), "2* 1 ");
  EXPECT_EQ((*listing)[0]["edited"], true);
  EXPECT_EQ((*listing)[1]["edited"], false);
  // The mark is kept on disk: the next start lists it again.
  EXPECT_EQ(*list_result_versions(kShot), *listing);
  auto restored = restore_result_version(kShot, 1);
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ((*restored)["markup"], "<p>answer</p>");
}

// An answer kept aside is listed as the newest version, while the result file and the current
// version stay the code the user works on; with nothing current (a first answer) it is current.
TEST_F(ResultVersions, AVersionKeptAsideLeavesTheCurrentOneAndTheResultFile) {
  ASSERT_TRUE(add_result_version(kShot, "<p>first</p>", std::nullopt, VersionOrigin::Answer, "html-tailwind", "",
                                 VersionPlace::Aside)
                  .ok());
  EXPECT_EQ(*load_result(kShot), "<p>first</p>");
  ASSERT_TRUE(add_result_version(kShot, "<p>first, edited</p>", std::nullopt, VersionOrigin::Edit).ok());
  auto listing = add_result_version(kShot, "<p>late</p>", std::nullopt, VersionOrigin::Answer, "html-tailwind", "",
                                    VersionPlace::Aside);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_EQ(ids(*listing), "3 2* 1 ");
  EXPECT_EQ(*load_result(kShot), "<p>first, edited</p>");
  // Later edits go on changing the version being worked on, not the one kept aside.
  ASSERT_TRUE(store_result(kShot, "<p>first, edited more</p>").ok());
  EXPECT_EQ((*restore_result_version(kShot, 3))["markup"], "<p>late</p>");
  EXPECT_EQ((*restore_result_version(kShot, 2))["markup"], "<p>first, edited more</p>");
}

TEST_F(ResultVersions, AVersionNamedByAnInstructionKeepsItsNameOnOneLineWithinItsBound) {
  ASSERT_TRUE(add_result_version(kShot, "<p>answer</p>", 80.0).ok());
  ASSERT_TRUE(add_result_version(kShot, "<p>sticky</p>", std::nullopt, VersionOrigin::Answer, "html-tailwind",
                                 "make the header\nsticky")
                  .ok());
  // 119 ASCII bytes then a two-byte letter: the cut falls before the letter, not inside it.
  const std::string long_label = std::string(119, 'a') + "\xc3\xa9 and more";
  auto listing =
      add_result_version(kShot, "<p>long</p>", std::nullopt, VersionOrigin::Answer, "html-tailwind", long_label);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_EQ((*listing)[0]["label"], std::string(119, 'a'));
  EXPECT_EQ((*listing)[1]["label"], "make the header sticky");
  EXPECT_FALSE((*listing)[2].contains("label"));
  EXPECT_EQ(*list_result_versions(kShot), *listing) << "names are kept on disk";
}

TEST_F(ResultVersions, RestoringMakesAnEarlierVersionCurrentAndKeepsTheOthers) {
  ASSERT_TRUE(add_result_version(kShot, "<p>one</p>", 50.0).ok());
  ASSERT_TRUE(add_result_version(kShot, "<p>two</p>", 60.0).ok());
  auto restored = restore_result_version(kShot, 1);
  ASSERT_TRUE(restored.ok()) << restored.error().message;
  EXPECT_EQ((*restored)["markup"], "<p>one</p>");
  EXPECT_EQ(ids((*restored)["versions"]), "2 1* ");
  EXPECT_EQ(*load_result(kShot), "<p>one</p>");

  // An edit changes the current version and forgets its score; a new answer comes after the rest.
  ASSERT_TRUE(store_result(kShot, "<p>one, edited</p>").ok());
  EXPECT_EQ((*list_result_versions(kShot))[1]["score"], nullptr);
  EXPECT_EQ((*restore_result_version(kShot, 2))["markup"], "<p>two</p>");
  EXPECT_EQ((*restore_result_version(kShot, 1))["markup"], "<p>one, edited</p>");
  EXPECT_EQ(ids(*add_result_version(kShot, "<p>three</p>", std::nullopt)), "3* 2 1 ");

  auto missing = restore_result_version(kShot, 7);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "There is no version 7 of this result");
  EXPECT_EQ(*load_result(kShot), "<p>three</p>");
}

// A score counts for the current version only while it still holds the markup scored.
TEST_F(ResultVersions, ScoresAreRecordedForTheMarkupScored) {
  ASSERT_TRUE(add_result_version(kShot, "<p>one</p>", std::nullopt).ok());
  ASSERT_TRUE(record_current_score(kShot, "<p>one</p>", 72.5).ok());
  ASSERT_TRUE(record_current_score(kShot, "<p>a candidate never kept</p>", 99.0).ok());
  EXPECT_EQ((*list_result_versions(kShot))[0]["score"], 72.5);
}

// A result saved before versions were kept is the first version; it gains a list when a second
// comes, and an edit of it alone writes no list.
TEST_F(ResultVersions, AResultWithoutVersionsIsItsOwnFirstVersion) {
  ASSERT_TRUE(store_result(kShot, "<p>old</p>").ok());
  EXPECT_FALSE(fs::exists(versions_file()));
  EXPECT_EQ(ids(*list_result_versions(kShot)), "1* ");
  ASSERT_TRUE(add_result_version(kShot, "<p>new</p>", 80.0).ok());
  EXPECT_EQ((*restore_result_version(kShot, 1))["markup"], "<p>old</p>");
}

// A damaged list is reported, never overwritten silently: a new version sets it aside and starts a
// new list from the result file; the result itself still opens.
TEST_F(ResultVersions, ADamagedVersionsFileIsReportedAndSetAside) {
  const std::string damaged[] = {
      "{not json",
      "[]",
      R"({"current": 1, "versions": []})",
      R"({"current": 2, "versions": [{"id": 1, "markup": "<p>x</p>"}]})",
      R"({"current": 1, "versions": [{"id": "1", "markup": "<p>x</p>"}]})",
      R"({"current": 1, "versions": [{"id": 1, "markup": 5}]})",
  };
  for (const std::string& text : damaged) {
    fs::remove_all(folder_);
    ASSERT_TRUE(store_result(kShot, "<p>kept</p>").ok());
    write_versions_file(text);
    auto listing = list_result_versions(kShot);
    ASSERT_FALSE(listing.ok()) << text;
    EXPECT_NE(listing.error().message.find("versions file is damaged"), std::string::npos) << text;
    EXPECT_FALSE(restore_result_version(kShot, 1).ok()) << text;
    EXPECT_TRUE(store_result(kShot, "<p>kept</p>").ok()) << text;  // edits still save
    EXPECT_EQ(*load_result(kShot), "<p>kept</p>") << text;

    auto added = add_result_version(kShot, "<p>new</p>", std::nullopt);
    ASSERT_TRUE(added.ok()) << text;
    EXPECT_EQ(ids(*added), "2* 1 ") << text;
    std::ifstream aside(versions_file().string() + ".damaged");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), text);
  }
}

// A versions file another program made a FIFO neither holds up the worker reading it nor another
// screenshot's version being kept; it is set aside like a damaged one.
TEST_F(ResultVersions, AVersionsFileThatIsAFifoHoldsNothingUp) {
  constexpr const char* kOther = "/home/u/shots/other.png";
  ASSERT_TRUE(store_result(kShot, "<p>kept</p>").ok());
  ASSERT_EQ(::mkfifo(versions_file().c_str(), 0600), 0);
  auto blocked = std::async(std::launch::async, [] { return add_result_version(kShot, "<p>new</p>", std::nullopt); });
  auto other = std::async(std::launch::async, [&] {
    blocked.wait_for(std::chrono::milliseconds(200));  // the first one is in its read by now
    return add_result_version(kOther, "<p>other</p>", 90.0);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const bool in_time = other.wait_until(deadline) == std::future_status::ready &&
                       blocked.wait_until(deadline) == std::future_status::ready;
  if (!in_time) ::close(::open(versions_file().c_str(), O_WRONLY | O_NONBLOCK));  // lets a waiting open end
  EXPECT_TRUE(in_time) << "a version was still being kept after 5 s";
  auto other_listing = other.get();
  ASSERT_TRUE(other_listing.ok()) << other_listing.error().message;
  EXPECT_EQ(ids(*other_listing), "1* ");
  auto listing = blocked.get();
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_EQ(ids(*listing), "2* 1 ");
  EXPECT_TRUE(fs::is_fifo(versions_file().string() + ".damaged"));
}

// A versions file is never written past what a read accepts: the oldest versions make way, the
// current one stays.
TEST_F(ResultVersions, TheOldestVersionsMakeWayBeforeTheFileOutgrowsItsBound) {
  versions_write_bound() = 4096;
  const std::string quarter(1024, 'a');
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(add_result_version(kShot, quarter + std::to_string(i), std::nullopt).ok());
  EXPECT_EQ(ids(*list_result_versions(kShot)), "4* 3 2 ");
  EXPECT_LE(fs::file_size(versions_file()), 4096u);
  // The current version is never the one let go, even when it is the oldest.
  ASSERT_TRUE(restore_result_version(kShot, 2).ok());
  ASSERT_TRUE(store_result(kShot, quarter + quarter).ok());
  EXPECT_EQ(ids(*list_result_versions(kShot)), "4 2* ");
  EXPECT_LE(fs::file_size(versions_file()), 4096u);
  versions_write_bound() = MAX_VERSIONS_BYTES;

  // A file far past the bound is refused by its size, not read, and set aside by the next version.
  fs::resize_file(versions_file(), uint64_t(1) << 30);
  auto refused = list_result_versions(kShot);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "The result's versions could not be read: the file is larger than 64 MiB");
  EXPECT_EQ(ids(*add_result_version(kShot, "<p>after</p>", std::nullopt)), "2* 1 ");  // 1: the result file
}

}  // namespace

namespace {

// Each version keeps the stack it was written in; versions kept before stacks were, and stacks
// this build does not know, read as HTML + Tailwind.
TEST_F(ResultVersions, EachVersionRemembersItsStack) {
  write_versions_file(R"({"format":1,"current":3,"versions":[)"
                      R"({"id":1,"markup":"<p>old</p>","score":null,"savedAt":""},)"
                      R"({"id":2,"markup":"<p>gone</p>","score":null,"savedAt":"","stack":"cobol"},)"
                      R"({"id":3,"markup":"<p>css</p>","score":null,"savedAt":"","stack":"html-css"}]})");
  auto added = add_result_version(kShot, "export default function A() { return <p/>; }", std::nullopt,
                                  VersionOrigin::Answer, "react-tailwind");
  ASSERT_TRUE(added) << added.error().message;
  std::vector<std::string> stacks;
  for (const json& version : *added) stacks.push_back(version["stack"]);
  EXPECT_EQ(stacks, (std::vector<std::string>{"react-tailwind", "html-css", "html-tailwind", "html-tailwind"}));
  // An edit keeps the version's stack; a restore answers the restored version's.
  ASSERT_TRUE(update_current_version(kShot, "export default function A() { return <b/>; }"));
  auto restored = restore_result_version(kShot, 3);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ((*restored)["versions"][0]["stack"], "react-tailwind");
  EXPECT_EQ((*restored)["versions"][1]["stack"], "html-css");
  EXPECT_EQ((*restored)["versions"][1]["current"], true);
}

TEST_F(ResultVersions, TheModelsDescriptionIsKeptWithItsVersionAndFilesFromBeforeHaveNone) {
  // A file of an earlier version: no description anywhere, and it still reads.
  write_versions_file(
      R"({"format":1,"current":1,"versions":[{"id":1,"markup":"<p>old</p>","score":null,"savedAt":""}]})");
  auto added = add_result_version(kShot, "<form/>", std::nullopt, VersionOrigin::Answer, "html-tailwind", "",
                                  VersionPlace::Current, "A sign-in form\nwith two fields");
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ((*added)[0]["description"], "A sign-in form with two fields");
  EXPECT_FALSE((*added)[1].contains("description"));
  ASSERT_TRUE(add_result_version(kShot, "<form>edited</form>", std::nullopt, VersionOrigin::Edit).ok());
  // Read back from disk, as after a restart; an edit has none of its own.
  auto listed = list_result_versions(kShot);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_FALSE((*listed)[0].contains("description"));
  EXPECT_EQ((*listed)[1]["description"], "A sign-in form with two fields");
  EXPECT_FALSE((*listed)[2].contains("description"));
}

}  // namespace
