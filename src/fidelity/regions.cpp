#include "fidelity/regions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "utils/file/vips_support.h"

namespace nw::fidelity {
namespace {

constexpr int kMinSide = 12;
constexpr size_t kMaxRegions = 400;

struct Tally {
  long pixels = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  std::array<long, 3> sum{};
};

const uint8_t* pixel(const platform::RgbaImage& picture, int x, int y) {
  return picture.pixels.data() + (size_t(y) * picture.width + size_t(x)) * 4;
}

// One code per colour at 32 levels a channel: the labelling joins neighbours of equal code.
Result<std::vector<int>> label_colours(const platform::RgbaImage& picture) {
  const int width = int(picture.width), height = int(picture.height);
  std::vector<int> codes(size_t(width) * size_t(height));
  for (size_t i = 0; i < codes.size(); ++i) {
    const uint8_t* p = picture.pixels.data() + i * 4;
    codes[i] = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
  }
  g_autoptr(VipsImage) coded =
      vips_image_new_from_memory(codes.data(), codes.size() * sizeof(int), width, height, 1, VIPS_FORMAT_INT);
  g_autoptr(VipsImage) mask = nullptr;
  if (!coded || vips_labelregions(coded, &mask, nullptr)) return file::vips_failure("cannot find the page's areas");
  size_t size = 0;
  void* labels = vips_image_write_to_memory(mask, &size);
  if (!labels || size != codes.size() * sizeof(int)) {
    g_free(labels);
    return fail("cannot find the page's areas");
  }
  std::memcpy(codes.data(), labels, size);
  g_free(labels);
  return codes;
}

// A letter: an area inside one word's box.
bool inside_a_word(const Box& box, const std::vector<Word>& words) {
  return std::any_of(words.begin(), words.end(), [&](const Word& word) {
    return overlap_area(box, word.box) * 10 >= box.area() * 7 && box.h <= word.box.h * 3 / 2 + 2;
  });
}

}  // namespace

Result<RegionAnalysis> find_regions(const platform::RgbaImage& picture, const std::vector<Word>& words) {
  if (!file::start_vips()) return fail("cannot start the image library");
  auto labels = label_colours(picture);
  if (!labels) return labels.error();
  const int most = labels->empty() ? 0 : *std::max_element(labels->begin(), labels->end());
  std::vector<Tally> tallies(size_t(std::max(most, 0)) + 1);
  const int width = int(picture.width), height = int(picture.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Tally& tally = tallies[size_t(std::max((*labels)[size_t(y) * size_t(width) + size_t(x)], 0))];
      ++tally.pixels;
      tally.left = std::min(tally.left, x), tally.right = std::max(tally.right, x);
      tally.top = std::min(tally.top, y), tally.bottom = std::max(tally.bottom, y);
      const uint8_t* p = pixel(picture, x, y);
      for (int c = 0; c < 3; ++c) tally.sum[size_t(c)] += p[c];
    }
  }
  RegionAnalysis analysis;
  auto mean = [](const Tally& t) {
    return Rgb{uint8_t(t.sum[0] / t.pixels), uint8_t(t.sum[1] / t.pixels), uint8_t(t.sum[2] / t.pixels)};
  };
  auto largest = std::max_element(tallies.begin(), tallies.end(),
                                  [](const Tally& a, const Tally& b) { return a.pixels < b.pixels; });
  if (largest == tallies.end() || largest->pixels == 0) return analysis;
  analysis.background = mean(*largest);
  for (const Tally& tally : tallies) {
    if (&tally == &*largest || tally.pixels == 0) continue;
    const Box box{tally.left, tally.top, tally.right - tally.left + 1, tally.bottom - tally.top + 1};
    if (box.w < kMinSide || box.h < kMinSide) continue;
    const bool solid = tally.pixels * 2 >= box.area();
    const bool ring = tally.pixels * 10 >= long(box.w + box.h) * 2 * 8;
    if (!solid && !ring) continue;
    if (inside_a_word(box, words)) continue;
    analysis.regions.push_back({box, mean(tally), tally.pixels});
  }
  std::sort(analysis.regions.begin(), analysis.regions.end(),
            [](const Region& a, const Region& b) { return a.box.area() > b.box.area(); });
  if (analysis.regions.size() > kMaxRegions) analysis.regions.resize(kMaxRegions);
  return analysis;
}

Rgb text_colour(const platform::RgbaImage& picture, const Box& box) {
  const int width = int(picture.width), height = int(picture.height);
  const int left = std::clamp(box.x, 0, width - 1), right = std::clamp(box.right(), 1, width);
  const int top = std::clamp(box.y, 0, height - 1), bottom = std::clamp(box.bottom(), 1, height);
  if (right <= left || bottom <= top) return {};
  // Around the letters: the most common colour of the box's edge.
  std::map<int, std::pair<int, Rgb>> edge;
  auto count_edge = [&](int x, int y) {
    const uint8_t* p = pixel(picture, x, y);
    auto& entry = edge[p[0] << 16 | p[1] << 8 | p[2]];
    ++entry.first;
    entry.second = Rgb{p[0], p[1], p[2]};
  };
  for (int x = left; x < right; ++x) count_edge(x, top), count_edge(x, bottom - 1);
  for (int y = top; y < bottom; ++y) count_edge(left, y), count_edge(right - 1, y);
  const Rgb ground = std::max_element(edge.begin(), edge.end(), [](const auto& a, const auto& b) {
                       return a.second.first < b.second.first;
                     })->second.second;
  auto distance = [&](const uint8_t* p) {
    const int dr = p[0] - ground.r, dg = p[1] - ground.g, db = p[2] - ground.b;
    return dr * dr + dg * dg + db * db;
  };
  int furthest = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) furthest = std::max(furthest, distance(pixel(picture, x, y)));
  if (furthest == 0) return ground;
  // The strongest pixels: edges of letters blend with the ground, their cores do not.
  std::array<long, 3> sum{};
  long n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const uint8_t* p = pixel(picture, x, y);
      if (distance(p) * 2 < furthest) continue;
      for (int c = 0; c < 3; ++c) sum[size_t(c)] += p[c];
      ++n;
    }
  }
  return Rgb{uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)};
}

}  // namespace nw::fidelity
