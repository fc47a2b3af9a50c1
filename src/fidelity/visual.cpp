#include "fidelity/visual.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "utils/file/vips_support.h"

namespace nw::fidelity {
namespace {

constexpr int kCell = 4;
constexpr int kReach = 2;         // cells searched each way: 8 px
constexpr float kSeen = 5.0f;     // a difference of colour below this is none (ΔE*ab)
constexpr float kUnlike = 35.0f;  // from this on a cell has nothing like it
constexpr float kContrast = 20.0f;
constexpr float kChroma = 0.35f;  // a cell this far from its background counts fully

struct LabGrid {
  int width = 0, height = 0;
  std::vector<float> lab;  // three floats a cell
  const float* at(int x, int y) const { return lab.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

Result<LabGrid> lab_cells(const platform::RgbaImage& picture) {
  g_autoptr(VipsImage) in = vips_image_new_from_memory(picture.pixels.data(), picture.pixels.size(), int(picture.width),
                                                       int(picture.height), 4, VIPS_FORMAT_UCHAR);
  if (!in) return file::vips_failure("cannot compare the pictures");
  in->Type = VIPS_INTERPRETATION_sRGB;
  g_autoptr(VipsImage) rgb = nullptr;
  g_autoptr(VipsImage) small = nullptr;
  g_autoptr(VipsImage) lab = nullptr;
  if (vips_extract_band(in, &rgb, 0, "n", 3, nullptr) || vips_shrink(rgb, &small, kCell, kCell, nullptr) ||
      vips_colourspace(small, &lab, VIPS_INTERPRETATION_LAB, nullptr))
    return file::vips_failure("cannot compare the pictures");
  size_t size = 0;
  std::unique_ptr<void, decltype(&g_free)> bytes(vips_image_write_to_memory(lab, &size), g_free);
  if (!bytes) return file::vips_failure("cannot compare the pictures");
  LabGrid grid{lab->Xsize, lab->Ysize, std::vector<float>(size / sizeof(float))};
  std::memcpy(grid.lab.data(), bytes.get(), size);
  return grid;
}

// Lightness counts fully, hue and chroma by a third: the colour part measures colour on its own
// (CIEDE2000 of matched things); here a recoloured area still shows the same shapes.
float distance(const float* a, const float* b) {
  const float dl = a[0] - b[0], da = (a[1] - b[1]) * kChroma, db = (a[2] - b[2]) * kChroma;
  return std::sqrt(dl * dl + da * da + db * db);
}

// The most common cell colour, at a resolution of 2 units of Lab.
std::array<float, 3> background_of(const LabGrid& grid) {
  std::map<std::array<int, 3>, int> counts;
  for (size_t i = 0; i + 2 < grid.lab.size(); i += 3)
    ++counts[{int(grid.lab[i] / 2), int(grid.lab[i + 1] / 2), int(grid.lab[i + 2] / 2)}];
  auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most == counts.end()) return {100, 0, 0};
  return {float(most->first[0] * 2 + 1), float(most->first[1] * 2), float(most->first[2] * 2)};
}

// The nearest colour to `cell` in `other` within reach of (x, y).
float nearest(const float* cell, const LabGrid& other, int x, int y) {
  float best = 1e9f;
  for (int dy = -kReach; dy <= kReach; ++dy) {
    const int yy = y + dy;
    if (yy < 0 || yy >= other.height) continue;
    for (int dx = -kReach; dx <= kReach; ++dx) {
      const int xx = x + dx;
      if (xx < 0 || xx >= other.width) continue;
      best = std::min(best, distance(cell, other.at(xx, yy)));
    }
  }
  return best;
}

float likeness(float difference) { return std::clamp(1.0f - (difference - kSeen) / (kUnlike - kSeen), 0.0f, 1.0f); }

// One direction: each cell of `from` that shows something, looked for in `to`. Adds the weighted
// likeness and the weights, and each cell's unlikeness to `misses`.
void look_up(const LabGrid& from, const LabGrid& to, double& like, double& weight, std::vector<float>& misses) {
  const auto ground = background_of(from);
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < from.width; ++x) {
      const float* cell = from.at(x, y);
      const float w = std::min(1.0f, distance(cell, ground.data()) / kContrast);
      if (w <= 0.05f) continue;
      const float l = likeness(nearest(cell, to, x, y));
      like += double(w * l);
      weight += double(w);
      float& miss = misses[size_t(y) * size_t(from.width) + size_t(x)];
      miss = std::max(miss, w * (1.0f - l));
    }
  }
}

Result<std::string> heat_map(const std::vector<float>& misses, int width, int height, int out_width, int out_height) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < misses.size(); ++i) {
    // White where alike, through yellow to red where nothing is alike.
    const float m = std::clamp(misses[i], 0.0f, 1.0f);
    rgb[i * 3] = 255;
    rgb[i * 3 + 1] = uint8_t(255.0f * (1.0f - m * 0.9f));
    rgb[i * 3 + 2] = uint8_t(255.0f * (1.0f - std::min(1.0f, m * 2.0f)));
  }
  g_autoptr(VipsImage) cells = vips_image_new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
  g_autoptr(VipsImage) large = nullptr;
  g_autoptr(VipsImage) fitted = nullptr;
  if (!cells || vips_zoom(cells, &large, kCell, kCell, nullptr) ||
      vips_embed(large, &fitted, 0, 0, out_width, out_height, "extend", VIPS_EXTEND_WHITE, nullptr))
    return file::vips_failure("cannot draw the difference map");
  g_autoptr(VipsImage) cut = nullptr;
  if (vips_crop(fitted, &cut, 0, 0, out_width, out_height, nullptr))
    return file::vips_failure("cannot draw the difference map");
  g_autoptr(VipsTarget) sink = vips_target_new_to_memory();
  auto encoded = file::encode_png(cut, sink, 1, "cannot encode the difference map");
  if (!encoded) return encoded.error();
  return file::target_bytes(sink);
}

}  // namespace

Result<VisualComparison> compare_visually(const platform::RgbaImage& target, const platform::RgbaImage& render) {
  if (!file::start_vips()) return fail("cannot start the image library");
  if (target.width != render.width || target.height != render.height || target.width < kCell || target.height < kCell)
    return fail("the pictures to compare differ in size");
  auto a = lab_cells(target);
  if (!a) return a.error();
  auto b = lab_cells(render);
  if (!b) return b.error();
  double like = 0, weight = 0;
  std::vector<float> misses(size_t(a->width) * size_t(a->height), 0.0f);
  look_up(*a, *b, like, weight, misses);
  look_up(*b, *a, like, weight, misses);
  VisualComparison result;
  // Two plain pictures of one colour show nothing to tell apart.
  result.similarity = weight > 0 ? like / weight : likeness(distance(a->at(0, 0), b->at(0, 0)));
  auto map = heat_map(misses, a->width, a->height, int(target.width), int(target.height));
  if (!map) return map.error();
  result.diff_png = std::move(*map);
  return result;
}

}  // namespace nw::fidelity
