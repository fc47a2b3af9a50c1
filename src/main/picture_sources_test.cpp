// The crops an export carries: where each layout puts them and how the code names them.
#include "main/picture_sources.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <filesystem>

#include "core/owned.h"
#include "utils/file/vips_support.h"

namespace nw::main {
namespace {

namespace fs = std::filesystem;

class ExportedCrops : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file::start_vips());
    g_autofree gchar* made = g_dir_make_tmp("nw-crops-XXXXXX", nullptr);
    root_ = made;
    shot_ = (root_ / "shot.png").string();
    g_autoptr(VipsImage) black = nullptr;
    ASSERT_EQ(vips_black(&black, 100, 50, "bands", 3, nullptr), 0);
    ASSERT_EQ(vips_pngsave(black, shot_.c_str(), nullptr), 0);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::string shot_;
};

TEST_F(ExportedCrops, APageKeepsThemBesideItAndAProjectInItsPublicFolder) {
  const std::string code = R"(<img data-crop="0,0,10,10" src="x.png"><img data-crop="500,0,10,10" src="far.png">)"
                           R"(<img data-crop="90,40,20,20">)";
  struct Case {
    const char* stack;
    const char* name;
    const char* expected;
    const char* folder;
  };
  const Case cases[] = {
      {"html-tailwind", "my page.html",
       R"(<img src="my%20page-pictures/picture-1.png" data-crop="0,0,10,10" ><img data-crop="500,0,10,10" src="far.png">)"
       R"(<img src="my%20page-pictures/picture-2.png" data-crop="90,40,20,20">)",
       "my page-pictures"},
      {"react-tailwind", "landing",
       R"(<img src="/pictures/picture-1.png" data-crop="0,0,10,10" ><img data-crop="500,0,10,10" src="far.png">)"
       R"(<img src="/pictures/picture-2.png" data-crop="90,40,20,20">)",
       "public/pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack);
    auto pictures = export_pictures(code, shot_, c.name, **markup::stack_by_id(c.stack));
    ASSERT_TRUE(pictures) << pictures.error().message;
    EXPECT_EQ(pictures->markup, c.expected);
    ASSERT_EQ(pictures->files.size(), 2u) << "the box outside the screenshot is no file";
    EXPECT_EQ(pictures->files[0].path, std::string(c.folder) + "/picture-1.png");
    g_autoptr(VipsImage) second =
        vips_image_new_from_buffer(pictures->files[1].content.data(), pictures->files[1].content.size(), "", nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vips_image_get_width(second), 10) << "cut at the screenshot's edge";
    EXPECT_EQ(vips_image_get_height(second), 10);
  }
  // Nothing marked, or no screenshot: the code as it is and no files.
  for (const auto& [markup, screenshot] :
       {std::pair{std::string("<img src=\"a.png\">"), shot_}, std::pair{code, std::string()}}) {
    auto pictures = export_pictures(markup, screenshot, "p.html", markup::default_stack());
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->markup, markup);
    EXPECT_TRUE(pictures->files.empty());
  }
}

}  // namespace
}  // namespace nw::main
