#include "markup/picture_regions.h"

#include <gtest/gtest.h>

#include <string>

namespace nw::markup {
namespace {

TEST(PictureBoxes, AreReadTolerantlyAndRefusedWhenNotFourNumbers) {
  struct Case {
    const char* value;
    std::optional<PictureBox> box;
  };
  const Case cases[] = {
      {"10,20,30,40", PictureBox{10, 20, 30, 40}},
      {" 10, 20 ,30 , 40 ", PictureBox{10, 20, 30, 40}},
      {"10 20 30 40", PictureBox{10, 20, 30, 40}},
      {"10px,20px,30px,40px", PictureBox{10, 20, 30, 40}},
      {"10.4,19.6,30.5,40", PictureBox{10, 20, 31, 40}},
      {"-5,-5,30,40", PictureBox{-5, -5, 30, 40}},
      {"10;20;30;40", PictureBox{10, 20, 30, 40}},
      {"10,20,30", std::nullopt},
      {"10,20,30,40,50", std::nullopt},
      {"10,20,0,40", std::nullopt},
      {"10,20,30,-4", std::nullopt},
      {"x,20,30,40", std::nullopt},
      {"10,20,30,40em", std::nullopt},
      {"1e300,0,10,10", std::nullopt},
      {"", std::nullopt},
      {"{box}", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_picture_box(c.value), c.box) << c.value;
  }
}

TEST(PictureBoxes, AreClampedToThePicture) {
  EXPECT_EQ(clamped_box({10, 20, 30, 40}, 100, 100), (PictureBox{10, 20, 30, 40}));
  EXPECT_EQ(clamped_box({-10, -20, 30, 40}, 100, 100), (PictureBox{0, 0, 20, 20}));
  EXPECT_EQ(clamped_box({90, 95, 30, 40}, 100, 100), (PictureBox{90, 95, 10, 5}));
  EXPECT_EQ(clamped_box({100, 0, 30, 40}, 100, 100), std::nullopt);
  EXPECT_EQ(clamped_box({-50, 0, 50, 40}, 100, 100), std::nullopt);
}

// The same marked picture as each stack writes it: the address the model gave (a literal, a bound
// expression, a srcset) goes, everything else stays, and the new address comes first.
TEST(PictureRegions, TakeTheirAddressInEveryStack) {
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {R"(<p>a</p><img data-crop="1,2,3,4" src="https://x/y.png" alt="Logo" class="w-8"><p>b</p>)",
       R"(<p>a</p><img src="U0" data-crop="1,2,3,4"  alt="Logo" class="w-8"><p>b</p>)"},
      {R"(<IMG alt='a > b' DATA-CROP='1 2 3 4'/>)", R"(<IMG src="U0" alt='a > b' DATA-CROP='1 2 3 4'/>)"},
      {R"(<img className="h-8" data-crop="1,2,3,4" src={logo} srcSet={`${a} 2x`} />)",
       R"(<img src="U0" className="h-8" data-crop="1,2,3,4"   />)"},
      {R"(<img :src="photo" data-crop="1,2,3,4">)", R"(<img src="U0"  data-crop="1,2,3,4">)"},
      {R"(<img v-bind:src="photo" data-crop="1,2,3,4">)", R"(<img src="U0"  data-crop="1,2,3,4">)"},
      {"<img\n  src={hero}\n  data-crop=\"1,2,3,4\"\n/>", "<img src=\"U0\"\n  \n  data-crop=\"1,2,3,4\"\n/>"},
      {R"(<img data-crop="1,2,3,4"><img data-crop="5,6,7,8">)",
       R"(<img src="U0" data-crop="1,2,3,4"><img src="U1" data-crop="5,6,7,8">)"},
  };
  for (const Case& c : cases) {
    const std::string out =
        with_picture_sources(c.code, [](const PictureRegion&, size_t index) { return "U" + std::to_string(index); });
    EXPECT_EQ(out, c.expected) << c.code;
  }
}

TEST(PictureRegions, LeaveEverythingElseAsItIs) {
  const char* untouched[] = {
      R"(<img src="https://x/y.png" alt="no mark">)",
      R"(<img data-crop={box} src="a.png">)",  // an expression: not read
      R"(<img data-crop="1,2,3" src="a.png">)",       R"(<image data-crop="1,2,3,4">)", R"(<p>data-crop="1,2,3,4"</p>)",
      R"(<img data-crop="1,2,3,4" src="a.png)",  // the tag never ends (still arriving)
      R"(<div data-crop="1,2,3,4"></div>)",
  };
  for (const char* code : untouched) {
    EXPECT_EQ(with_picture_sources(code, [](const PictureRegion&, size_t) { return std::string("U"); }), code);
    EXPECT_EQ(with_scaled_regions(code, 2, 2), code);
  }
  // A region given no source keeps its own.
  EXPECT_EQ(with_picture_sources(R"(<img data-crop="1,2,3,4" src="a.png">)",
                                 [](const PictureRegion&, size_t) { return std::string(); }),
            R"(<img data-crop="1,2,3,4" src="a.png">)");
}

TEST(PictureRegions, AreFoundWithTheirPlaceAndScaled) {
  const std::string code = R"(<div><img data-crop="10,20,30,40" alt="x"><img data-crop="0 0 5 5"></div>)";
  const auto regions = picture_regions(code);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].box, (PictureBox{10, 20, 30, 40}));
  EXPECT_EQ(code.substr(regions[0].begin, regions[0].end - regions[0].begin),
            R"(<img data-crop="10,20,30,40" alt="x">)");
  EXPECT_EQ(regions[1].box, (PictureBox{0, 0, 5, 5}));

  EXPECT_EQ(with_scaled_regions(code, 2, 0.5),
            R"(<div><img data-crop="20,10,60,20" alt="x"><img data-crop="0,0,10,3"></div>)");
  EXPECT_EQ(with_scaled_regions(R"(<img data-crop="1,1,1,1">)", 0.1, 0.1), R"(<img data-crop="0,0,1,1">)");
}

}  // namespace
}  // namespace nw::markup
