#include "fidelity/ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "utils/file/vips_support.h"

// GCC's OpenMP header; a tool that compiles with another compiler's headers (clang-tidy) may not
// have it, and the one function needed is part of the OpenMP runtime's C interface.
#if __has_include(<omp.h>)
#include <omp.h>
#else
extern "C" void omp_set_num_threads(int);
#endif

namespace nw::fidelity {
namespace {

// Tesseract reads letters best at about 20 px or more; interface text at scale 1 is often 12-14.
constexpr int kSmallTextUpscale = 2;
// Below this confidence a "word" is mostly an icon or a line read as letters.
constexpr float kMinConfidence = 45.0f;
constexpr float kLoneLetterConfidence = 85.0f;

bool has_letter_or_digit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
  });
}

// The picture enlarged `factor` times (Lanczos), as RGBA bytes.
Result<platform::RgbaImage> enlarged(const platform::RgbaImage& picture, int factor) {
  if (!file::start_vips()) return fail("cannot start the image library");
  g_autoptr(VipsImage) in = vips_image_new_from_memory(picture.pixels.data(), picture.pixels.size(), int(picture.width),
                                                       int(picture.height), 4, VIPS_FORMAT_UCHAR);
  g_autoptr(VipsImage) out = nullptr;
  if (!in || vips_resize(in, &out, double(factor), nullptr))
    return file::vips_failure("cannot prepare the text reading");
  size_t size = 0;
  std::unique_ptr<uint8_t, decltype(&g_free)> bytes(static_cast<uint8_t*>(vips_image_write_to_memory(out, &size)),
                                                    g_free);
  if (!bytes) return file::vips_failure("cannot prepare the text reading");
  platform::RgbaImage result{uint32_t(out->Xsize), uint32_t(out->Ysize), {}};
  result.pixels.assign(bytes.get(), bytes.get() + size);
  return result;
}

constexpr long kMinGroundPixels = 1500;

// The picture as dark letters on white, whatever colours it has: each pixel's distance from the
// colour of the area it lies on (the page's background, or the innermost filled area). Tesseract
// reads little light-on-dark or low-contrast text as it is.
platform::RgbaImage letters_on_white(const platform::RgbaImage& picture, double scale, const RegionAnalysis& analysis) {
  const int width = int(picture.width), height = int(picture.height);
  std::vector<Rgb> grounds = {analysis.background};
  std::vector<uint16_t> ground(size_t(width) * size_t(height), 0);
  std::vector<const Region*> areas;
  // Filled areas only, not letters: a bold heading's letters are areas of their own.
  for (const Region& r : analysis.regions)
    if (r.pixels >= kMinGroundPixels && std::min(r.box.w, r.box.h) >= 20 && r.pixels * 5 >= r.box.area() * 3)
      areas.push_back(&r);
  std::sort(areas.begin(), areas.end(), [](const Region* a, const Region* b) { return a->box.area() > b->box.area(); });
  if (areas.size() > 60000) areas.resize(60000);
  for (const Region* r : areas) {
    const auto index = uint16_t(grounds.size());
    grounds.push_back(r->colour);
    auto px = [scale](int v, int most) { return std::clamp(int(std::lround(v * scale)), 0, most); };
    const int x0 = px(r->box.x, width), x1 = px(r->box.right(), width);
    const int y0 = px(r->box.y, height), y1 = px(r->box.bottom(), height);
    for (int y = y0; y < y1; ++y) std::fill_n(ground.begin() + long(y) * width + x0, std::max(0, x1 - x0), index);
  }
  platform::RgbaImage out = picture;
  for (size_t i = 0; i < ground.size(); ++i) {
    const Rgb& g = grounds[ground[i]];
    uint8_t* p = out.pixels.data() + i * 4;
    const int dr = p[0] - g.r, dg = p[1] - g.g, db = p[2] - g.b;
    const double distance = std::sqrt(double(dr * dr + dg * dg + db * db));
    const auto grey = uint8_t(255.0 - std::min(255.0, distance * 1.6));
    p[0] = p[1] = p[2] = grey;
  }
  return out;
}

}  // namespace

Result<std::vector<Word>> read_words(const platform::RgbaImage& picture, double scale, const RegionAnalysis& analysis) {
  const int factor = scale >= 1.5 ? 1 : kSmallTextUpscale;
  auto large = enlarged(letters_on_white(picture, scale, analysis), factor);
  if (!large) return large.error();
  // One thread: OpenMP's threads spin while they wait, and on a busy machine (a build beside the
  // app) a full screen took over a minute with one per core, against about a second with one.
  omp_set_num_threads(1);
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
    return fail("the text reader has no English data (tesseract-ocr-eng)");
  api.SetVariable("debug_file", "/dev/null");
  // The picture is already dark letters on white: no second reading of each line inverted.
  api.SetVariable("tessedit_do_invert", "0");
  // Interfaces are scattered text, not pages of prose.
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  api.SetImage(large->pixels.data(), int(large->width), int(large->height), 4, int(large->width) * 4);
  api.SetSourceResolution(96 * factor);
  if (api.Recognize(nullptr) != 0) return fail("the text could not be read from the screenshot");
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  std::vector<Word> words;
  if (!it) return words;
  // Pixels of the picture read per pixel of the comparison.
  const double divisor = scale * factor;
  int line = -1;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) ++line;
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    const float confidence = it->Confidence(tesseract::RIL_WORD);
    if (!text || confidence < kMinConfidence) continue;
    std::string word(text.get());
    // A lone letter is more often an icon's edge than a word.
    if (!has_letter_or_digit(word) || (word.size() == 1 && confidence < kLoneLetterConfidence)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    auto css = [divisor](int v) { return int(std::lround(v / divisor)); };
    words.push_back({std::move(word), Box{css(left), css(top), css(right - left), css(bottom - top)}, line});
  } while (it->Next(tesseract::RIL_WORD));
  api.End();
  return words;
}

std::vector<std::string> text_lines(const std::vector<Word>& words) {
  std::vector<std::string> lines;
  int group = -1;
  for (const Word& word : words) {
    if (lines.empty() || word.group != group) {
      lines.push_back(word.text);
      group = word.group;
    } else {
      lines.back() += " " + word.text;
    }
  }
  return lines;
}

}  // namespace nw::fidelity
