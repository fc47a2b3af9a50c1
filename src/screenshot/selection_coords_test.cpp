#include "screenshot/selection_coords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nw::screenshot {
namespace {

struct Case {
  const char* name;
  const char* json;
  std::optional<platform::CaptureRect> rect;  // expected rectangle, or nullopt when refused
  const char* error = "";                     // expected error text when refused
};

const Case kCases[] = {
    {"ordered corners", R"({"origin":[100,50],"target":[300,200]})", platform::CaptureRect{100, 50, 200, 150}},
    {"reversed corners", R"({"origin":[300,200],"target":[100,50]})", platform::CaptureRect{100, 50, 200, 150}},
    {"mixed corners", R"({"origin":[120,80],"target":[40,300]})", platform::CaptureRect{40, 80, 80, 220}},
    {"a click", R"({"origin":[7,9],"target":[7,9]})", platform::CaptureRect{7, 9, 0, 0}},
    {"zero width", R"({"origin":[10,10],"target":[10,400]})", platform::CaptureRect{10, 10, 0, 390}},
    {"negative values", R"({"origin":[-20,-5],"target":[-30,15]})", platform::CaptureRect{-30, -5, 10, 20}},
    {"full 32-bit span", R"({"origin":[-2147483648,-2147483648],"target":[2147483647,2147483647]})",
     platform::CaptureRect{INT32_MIN, INT32_MIN, UINT32_MAX, UINT32_MAX}},
    {"array form", R"([[300,200],[100,50]])", platform::CaptureRect{100, 50, 200, 150}},
    {"extra members ignored", R"({"origin":[1,2],"target":[3,5],"scale":2.5,"note":"x"})",
     platform::CaptureRect{1, 2, 2, 3}},
    {"fractional", R"({"origin":[10.5,20],"target":[1,1]})", std::nullopt,
     "invalid type: floating point `10.5`, expected i32"},
    {"integral float", R"({"origin":[12.0,20],"target":[1,1]})", std::nullopt,
     "invalid type: floating point `12.0`, expected i32"},
    {"exponent", R"({"origin":[1,2],"target":[1e10,1]})", std::nullopt,
     "invalid type: floating point `10000000000.0`, expected i32"},
    {"too large", R"({"origin":[2147483648,0],"target":[1,1]})", std::nullopt,
     "invalid value: integer `2147483648`, expected i32"},
    {"too small", R"({"origin":[0,-2147483649],"target":[1,1]})", std::nullopt,
     "invalid value: integer `-2147483649`, expected i32"},
    {"huge unsigned", R"({"origin":[0,0],"target":[18446744073709551615,1]})", std::nullopt,
     "invalid value: integer `18446744073709551615`, expected i32"},
    {"string element", R"({"origin":["10",20],"target":[1,1]})", std::nullopt,
     R"(invalid type: string "10", expected i32)"},
    {"null element", R"({"origin":[null,20],"target":[1,1]})", std::nullopt, "invalid type: null, expected i32"},
    {"boolean element", R"({"origin":[true,20],"target":[1,1]})", std::nullopt,
     "invalid type: boolean `true`, expected i32"},
    {"three elements", R"({"origin":[1,2,3],"target":[1,1]})", std::nullopt,
     "invalid length 3, expected a point [x, y]"},
    {"one element", R"({"origin":[1,2],"target":[1]})", std::nullopt, "invalid length 1, expected a point [x, y]"},
    {"point not an array", R"({"origin":{"x":1,"y":2},"target":[1,1]})", std::nullopt,
     "invalid type: map, expected a point [x, y]"},
    {"point is null", R"({"origin":null,"target":[1,1]})", std::nullopt, "invalid type: null, expected a point [x, y]"},
    {"missing origin", R"({"target":[1,1]})", std::nullopt, "missing field `origin`"},
    {"missing target", R"({"origin":[1,1]})", std::nullopt, "missing field `target`"},
    {"members named in another case", R"({"Origin":[1,1],"Target":[2,2]})", std::nullopt, "missing field `origin`"},
    {"array form of three points", R"([[1,2],[3,4],[5,6]])", std::nullopt,
     "invalid length 3, expected struct SelectionCoords with 2 elements"},
    {"array form with a bad point", R"([[1,2],[3]])", std::nullopt, "invalid length 1, expected a point [x, y]"},
    {"whole value a string", R"("0,0,10,10")", std::nullopt,
     R"(invalid type: string "0,0,10,10", expected struct SelectionCoords)"},
    {"whole value null", R"(null)", std::nullopt, "invalid type: null, expected struct SelectionCoords"},
};

TEST(SelectionCoords, DecodesAndDerivesTheCaptureRectangle) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_selection_coords(nlohmann::json::parse(c.json));
    if (!c.rect) {
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    const auto rect = capture_rect_from(*decoded);
    EXPECT_EQ(rect.left, c.rect->left);
    EXPECT_EQ(rect.top, c.rect->top);
    EXPECT_EQ(rect.width, c.rect->width);
    EXPECT_EQ(rect.height, c.rect->height);
  }
}

}  // namespace
}  // namespace nw::screenshot
