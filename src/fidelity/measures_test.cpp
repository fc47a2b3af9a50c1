// The measures on made-up layouts: the matching, the parts and the list of differences, without a
// renderer or OCR.
#include "fidelity/measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nw::fidelity {
namespace {

constexpr int kWidth = 400, kHeight = 300;

platform::RgbaImage white() { return {kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 255)}; }

void paint(platform::RgbaImage& picture, const Box& box, Rgb colour) {
  for (int y = box.y; y < box.bottom(); ++y)
    for (int x = box.x; x < box.right(); ++x) {
      uint8_t* p = &picture.pixels[(size_t(y) * kWidth + size_t(x)) * 4];
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
}

// A sign-in card: a heading line, a link, a button with its label.
struct Page {
  std::vector<Word> words = {{"Sign", {20, 20, 40, 16}, 0},
                             {"in", {64, 20, 16, 16}, 0},
                             {"Forgot", {20, 60, 50, 14}, 1},
                             {"password?", {74, 60, 70, 14}, 1},
                             {"Continue", {40, 110, 64, 14}, 2}};
  std::vector<Region> regions = {{{20, 100, 120, 34}, {37, 99, 235}, 120 * 34}};

  PageLayout layout() const {
    PageLayout out;
    out.width = kWidth, out.height = kHeight;
    out.words = words, out.regions = regions;
    return out;
  }
  platform::RgbaImage picture() const {
    auto p = white();
    for (const Region& r : regions) paint(p, r.box, r.colour);
    for (const Word& w : words) paint(p, {w.box.x + 2, w.box.y + 3, w.box.w - 4, w.box.h - 6}, {17, 24, 39});
    return p;
  }
};

Measured measured(const Page& target, const Page& render) {
  const PageLayout a = target.layout(), b = render.layout();
  const platform::RgbaImage pa = target.picture(), pb = render.picture();
  return measure({a, pa}, {b, pb});
}

bool listed(const Measured& m, const std::string& text) {
  return std::any_of(m.differences.begin(), m.differences.end(), [&](const Difference& d) { return d.text == text; });
}

std::string all_listed(const Measured& m) {
  std::string out;
  for (const Difference& d : m.differences) out += "\n  " + d.text;
  return out;
}

TEST(Measures, EachChangeIsListedAsAPersonWouldSayIt) {
  struct Case {
    const char* name;
    void (*change)(Page&);
    std::string listed;
  };
  const Case cases[] = {
      {"a link left out", [](Page& p) { p.words.erase(p.words.begin() + 2, p.words.begin() + 4); },
       "Missing text: 'Forgot password?'"},
      {"a word replaced", [](Page& p) { p.words[1].text = "up"; }, "Text differs: 'in' / 'up'"},
      {"the button recoloured",
       [](Page& p) {
         p.regions[0].colour = {22, 163, 74};
       },
       "Colour of the block: #2563eb / #16a34a"},
      {"the heading lower", [](Page& p) { p.words[0].box.y += 24, p.words[1].box.y += 24; },
       "Block 'Sign in' 24 px lower"},
      {"the button to the left", [](Page& p) { p.regions[0].box.x -= 10; }, "Block 10 px further left (the block)"},
      {"a word added",
       [](Page& p) {
         p.words.push_back({"Help", {300, 20, 30, 14}, 9});
       },
       "Extra text: 'Help'"},
  };
  for (const Case& c : cases) {
    Page changed;
    c.change(changed);
    const Measured m = measured(Page{}, changed);
    EXPECT_TRUE(listed(m, c.listed)) << c.name << ":" << all_listed(m);
  }
}

TEST(Measures, PartsFallWithWhatTheyMeasure) {
  const Measured same = measured(Page{}, Page{});
  EXPECT_DOUBLE_EQ(same.parts.layout, 1.0);
  EXPECT_DOUBLE_EQ(same.parts.text, 1.0);
  EXPECT_DOUBLE_EQ(same.parts.colour, 1.0);
  EXPECT_TRUE(same.differences.empty()) << all_listed(same);

  Page recoloured;
  recoloured.regions[0].colour = {22, 163, 74};
  const Measured colour = measured(Page{}, recoloured);
  EXPECT_LT(colour.parts.colour, 0.95);
  EXPECT_DOUBLE_EQ(colour.parts.layout, 1.0);
  EXPECT_DOUBLE_EQ(colour.parts.text, 1.0);

  // Words re-wrapped onto the next line keep their matches: text and blocks whole, the block's
  // corner where it was.
  Page wrapped;
  wrapped.words[3].box = {20, 76, 70, 14};
  const Measured rewrap = measured(Page{}, wrapped);
  EXPECT_DOUBLE_EQ(rewrap.parts.text, 1.0);
  EXPECT_DOUBLE_EQ(rewrap.block_match, 1.0);
  EXPECT_GT(rewrap.position, 0.99);

  // A blank page against the card: nothing matches.
  Page blank;
  blank.words.clear();
  blank.regions.clear();
  const Measured empty = measured(Page{}, blank);
  EXPECT_DOUBLE_EQ(empty.parts.text, 0.0);
  EXPECT_DOUBLE_EQ(empty.parts.layout, 0.0);
  EXPECT_LT(combine({empty.parts.layout, empty.parts.text, empty.parts.colour, 0.5}), 30);
}

}  // namespace
}  // namespace nw::fidelity
