#include "platform/webkit/asset_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using nw::platform::answer_asset_request;
using nw::platform::decode_asset_url;

namespace {

class AssetScheme : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("nw-asset-" + std::to_string(getpid()));
    fs::remove_all(root_);
    scope_ = root_ / "data" / "screenshots";
    fs::create_directories(scope_ / "sub");
    write(scope_ / "shot.png", "0123456789");
    write(scope_ / "Café 1.png", "x");
    write(scope_ / ".hidden.png", "x");
    write(scope_ / "sub" / "inner.png", "x");
    write(root_ / "secret.txt", "secret");
    fs::create_symlink(root_ / "secret.txt", scope_ / "link.png");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }

  std::string url(const std::string& encoded_tail) const {
    // The page encodes the whole path as one URI component.
    std::string path = scope_.string();
    std::string encoded;
    for (char c : path) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return "asset://localhost/" + encoded + encoded_tail;
  }

  fs::path root_;
  fs::path scope_;
};

TEST_F(AssetScheme, AnswersByScopeAndRange) {
  struct Case {
    std::string tail;
    std::optional<std::string> range;
    int status;
    uint64_t first = 0;
    uint64_t last = 0;
  };
  const Case cases[] = {
      {"%2Fshot.png", std::nullopt, 200, 0, 9},
      {"%2Fshot.png?query=1#frag", std::nullopt, 200, 0, 9},
      {"%2FSHOT.PNG", std::nullopt, 404},  // in scope by letter case, but no such file
      {"%2FCaf%C3%A9%201.png", std::nullopt, 200, 0, 0},
      {"%2Fsub%2Finner.png", std::nullopt, 403},
      {"%2F..%2F..%2Fsecret.txt", std::nullopt, 403},
      {"%2F%2E%2E%2F..%2Fsecret.txt", std::nullopt, 403},
      {"%2Flink.png", std::nullopt, 403},
      {"%2F.hidden.png", std::nullopt, 403},
      {"%2Fmissing.png", std::nullopt, 404},
      {"", std::nullopt, 403},
      {"%2Fshot.png", "bytes=2-5", 206, 2, 5},
      {"%2Fshot.png", "bytes=7-", 206, 7, 9},
      {"%2Fshot.png", "bytes=-3", 206, 7, 9},
      {"%2Fshot.png", "bytes=4-400", 206, 4, 9},
      {"%2Fshot.png", "bytes=10-", 416},
      {"%2Fshot.png", "bytes=0-1,4-5", 200, 0, 9},
      {"%2Fshot.png", "lines=1-2", 200, 0, 9},
  };
  for (const Case& c : cases) {
    auto answer = answer_asset_request(url(c.tail), c.range, scope_);
    EXPECT_EQ(answer.status, c.status) << c.tail << " " << c.range.value_or("");
    if (answer.status == 200 || answer.status == 206) {
      EXPECT_EQ(answer.range.first, c.first) << c.tail;
      EXPECT_EQ(answer.range.last, c.last) << c.tail;
    }
  }
}

TEST_F(AssetScheme, ScopeIgnoresLetterCaseOfTheFolder) {
  std::string upper = scope_.string();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The folder itself is spelled differently; the scope is compared without case.
  EXPECT_TRUE(nw::platform::asset_path_allowed(upper + "/anything.png", scope_));
  EXPECT_FALSE(nw::platform::asset_path_allowed(upper + "/.dot.png", scope_));
}

TEST(AssetUrl, DecodesLossily) {
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2Fa%20b.png"), "/tmp/a b.png");
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2F%FFx.png"), "/tmp/\xEF\xBF\xBDx.png");
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2Fbad%zz"), "/tmp/bad%zz");
}

}  // namespace
