#include "platform/webkit/asset_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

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
      {"%2Fshot.png%00.txt", std::nullopt, 403},  // the NUL would cut the path at the system call
      {"%2Fshot.png%00", std::nullopt, 403},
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

TEST_F(AssetScheme, ScopeComparesFolderNamesExactly) {
  // Sibling folders whose names differ from the screenshot folder only by letter case, or by
  // the Kelvin sign (U+212A) that case folding maps to "k", are other folders.
  const fs::path data = scope_.parent_path();
  for (const std::string sibling : {"SCREENSHOTS", "Screenshots", "screen\xE2\x84\xAAhots"}) {
    fs::create_directories(data / sibling);
    write(data / sibling / "shot.png", "outside");
    EXPECT_FALSE(nw::platform::asset_path_allowed((data / sibling / "shot.png").string(), scope_)) << sibling;
    EXPECT_FALSE(nw::platform::asset_path_allowed((data / sibling / "new.png").string(), scope_)) << sibling;
    std::string encoded;
    for (char c : (data / sibling / "shot.png").string()) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    EXPECT_EQ(answer_asset_request("asset://localhost/" + encoded, std::nullopt, scope_).status, 403) << sibling;
  }
  EXPECT_TRUE(nw::platform::asset_path_allowed((scope_ / "shot.png").string(), scope_));
}

std::string read_all(int fd) {
  std::string content;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
  return content;
}

// A name in the folder is flipped, while requests run, between a picture inside and
// something that must never be served: a link to a file outside, or a FIFO, which would
// block a plain open until a writer comes. Every answer is either a refusal or the
// picture inside, read from the descriptor the check verified.
TEST_F(AssetScheme, ANameFlippedDuringTheCheckNeverServesAnythingElse) {
  const fs::path target = scope_ / "flip.png";
  const fs::path inside = scope_ / "inside.png";
  write(inside, "inside");
  for (const std::string kind : {"link", "fifo"}) {
    std::atomic<bool> stop = false;
    std::thread flipper([&] {
      const fs::path staged = scope_ / ".staged";
      while (!stop) {
        fs::remove(staged);
        if (kind == "link") {
          fs::create_symlink(root_ / "secret.txt", staged);
        } else {
          ASSERT_EQ(::mkfifo(staged.c_str(), 0600), 0);
        }
        fs::rename(staged, target);
        fs::copy_file(inside, staged, fs::copy_options::overwrite_existing);
        fs::rename(staged, target);
        // The picture stays a moment, so some requests also run between flips: on two busy
        // cores not one of 3000 was served while a flipper that never paused ran.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    int served = 0;
    for (int i = 0; i < 3000; ++i) {
      auto answer = answer_asset_request(url("%2Fflip.png"), std::nullopt, scope_);
      if (answer.status != 200) continue;
      ++served;
      ASSERT_TRUE(answer.fd) << kind;
      struct stat info {};
      ASSERT_EQ(::fstat(answer.fd.get(), &info), 0);
      ASSERT_TRUE(S_ISREG(info.st_mode)) << kind;
      ASSERT_EQ(read_all(answer.fd.get()), "inside") << kind;
    }
    stop = true;
    flipper.join();
    EXPECT_GT(served, 0) << kind;
  }
}

TEST_F(AssetScheme, AFifoOrDeviceNamedLikeAPictureIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((scope_ / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", scope_ / "zero.png");  // a link out of the folder anyway
  auto answer = answer_asset_request(url("%2Fpipe.png"), std::nullopt, scope_);
  EXPECT_EQ(answer.status, 404);
  EXPECT_FALSE(answer.fd);
  EXPECT_EQ(answer_asset_request(url("%2Fzero.png"), std::nullopt, scope_).status, 403);
}

TEST_F(AssetScheme, AFileFarLargerThanAnyScreenshotIsRefused) {
  const fs::path big = scope_ / "big.png";
  write(big, "");
  fs::resize_file(big, nw::platform::MAX_ASSET_BYTES + 1);  // sparse: no disk used
  auto answer = answer_asset_request(url("%2Fbig.png"), std::nullopt, scope_);
  EXPECT_EQ(answer.status, 413);
  EXPECT_FALSE(answer.fd);
  fs::resize_file(big, nw::platform::MAX_ASSET_BYTES);
  EXPECT_EQ(answer_asset_request(url("%2Fbig.png"), std::nullopt, scope_).status, 200);
}

// A thumbnail obeys the file's own scope rules and is made from the very file that passed them.
TEST_F(AssetScheme, ThumbnailsKeepTheScopeRulesAndReadTheCheckedFile) {
  struct Case {
    std::string tail;
    int status;
  };
  const Case cases[] = {
      {"%2Fshot.png?thumbnail=184x120", 200},
      {"%2FCaf%C3%A9%201.png?thumbnail=16x16", 200},
      {"%2Fsub%2Finner.png?thumbnail=184x120", 403},
      {"%2F..%2F..%2Fsecret.txt?thumbnail=184x120", 403},
      {"%2Flink.png?thumbnail=184x120", 403},
      {"%2F.hidden.png?thumbnail=184x120", 403},
      {"%2Fmissing.png?thumbnail=184x120", 404},
      {"%2Fshot.png?thumbnail=184", 400},
      {"%2Fshot.png?thumbnail=x120", 400},
      {"%2Fshot.png?thumbnail=-1x120", 400},
      {"%2Fshot.png?thumbnail=0x0", 400},
  };
  // Records which file the maker read (its first byte, through the descriptor) and the box.
  std::string seen;
  const nw::platform::MakeThumbnail make = [&seen](int fd, const fs::path& file, int width, int height) {
    char first = 0;
    EXPECT_EQ(pread(fd, &first, 1, 0), 1);
    seen = file.filename().string() + ":" + first + ":" + std::to_string(width) + "x" + std::to_string(height);
    return nw::Result<std::string>(std::string("png"));
  };
  for (const Case& c : cases) {
    seen.clear();
    auto answer = nw::platform::answer_thumbnail_request(url(c.tail), scope_, make);
    EXPECT_EQ(answer.status, c.status) << c.tail;
    EXPECT_EQ(seen.empty(), c.status != 200) << c.tail;
    if (c.status == 200) {
      EXPECT_EQ(answer.png, "png") << c.tail;
    }
  }
  seen.clear();
  nw::platform::answer_thumbnail_request(url("%2Fshot.png?thumbnail=184x120#top"), scope_, make);
  EXPECT_EQ(seen, "shot.png:0:184x120");
  // A file that is no picture answers an error rather than nothing.
  auto failed = nw::platform::answer_thumbnail_request(
      url("%2Fshot.png?thumbnail=184x120"), scope_,
      [](int, const fs::path&, int, int) -> nw::Result<std::string> { return nw::fail("not a picture"); });
  EXPECT_EQ(failed.status, 415);
  EXPECT_FALSE(nw::platform::thumbnail_box_in_url(url("%2Fshot.png")).has_value());
}

// A crop names a screenshot of the folder by its file name, under the asset scope's rules, and its
// box; the cutter gets the checked file and the box as written.
TEST_F(AssetScheme, CropsKeepTheScopeRulesAndPassTheirBox) {
  struct Case {
    std::string address;
    int status;
  };
  const std::string crops = "notewick://localhost/crops/";
  const Case cases[] = {
      {crops + "shot.png?box=1,2,30,40", 200},
      {crops + "Caf%C3%A9%201.png?box=0,0,1,1", 200},
      {crops + "shot.png?box=-5,-6,30,40#x", 200},
      {crops + "sub%2Finner.png?box=0,0,1,1", 403},
      {crops + "..%2F..%2Fsecret.txt?box=0,0,1,1", 403},
      {crops + "%2E%2E%2F..%2Fsecret.txt?box=0,0,1,1", 403},
      {crops + "link.png?box=0,0,1,1", 403},
      {crops + ".hidden.png?box=0,0,1,1", 403},
      {crops + "missing.png?box=0,0,1,1", 404},
      {crops + "shot.png?box=1,2,30", 400},
      {crops + "shot.png?box=1,2,30,40,5", 400},
      {crops + "shot.png?box=1,2,a,40", 400},
      {crops + "shot.png", 400},
      {crops + "?box=1,2,3,4", 400},
      {"notewick://localhost/tailwind.js?box=1,2,3,4", 400},
  };
  std::string seen;
  const nw::platform::CropPicture crop = [&seen](int fd, int x, int y, int width, int height) {
    char first = 0;
    EXPECT_EQ(pread(fd, &first, 1, 0), 1);
    seen = std::string(1, first) + ":" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) +
           "," + std::to_string(height);
    return nw::Result<std::string>(std::string("png"));
  };
  for (const Case& c : cases) {
    seen.clear();
    auto answer = nw::platform::answer_crop_request(c.address, scope_, crop);
    EXPECT_EQ(answer.status, c.status) << c.address;
    EXPECT_EQ(seen.empty(), c.status != 200) << c.address;
  }
  nw::platform::answer_crop_request(crops + "shot.png?box=-5,-6,30,40", scope_, crop);
  EXPECT_EQ(seen, "0:-5,-6,30,40");
  auto refused = nw::platform::answer_crop_request(
      crops + "shot.png?box=1,2,3,4", scope_,
      [](int, int, int, int, int) -> nw::Result<std::string> { return nw::fail("outside"); });
  EXPECT_EQ(refused.status, 415);
  EXPECT_EQ(nw::platform::answer_crop_request(crops + "shot.png?box=1,2,3,4", fs::path(), crop).status, 400);
}

TEST(AssetUrl, DecodesLossily) {
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2Fa%20b.png"), "/tmp/a b.png");
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2F%FFx.png"), "/tmp/\xEF\xBF\xBDx.png");
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2Fa%E2%82.png"), "/tmp/a\xEF\xBF\xBD.png");
  EXPECT_EQ(decode_asset_url("asset://localhost/%2Ftmp%2Fbad%zz"), "/tmp/bad%zz");
}

}  // namespace
