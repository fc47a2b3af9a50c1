#include "fidelity/ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

#include "utils/file/vips_support.h"

namespace nw::fidelity {
namespace {

// Tesseract reads letters best at about 20 px or more; interface text at scale 1 is often 12-14.
constexpr int kSmallTextUpscale = 2;
// Below this confidence a "word" is mostly an icon or a line read as letters.
constexpr float kMinConfidence = 45.0f;

bool has_letter_or_digit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)); });
}

// The picture enlarged `factor` times (Lanczos), as RGBA bytes.
Result<platform::RgbaImage> enlarged(const platform::RgbaImage& picture, int factor) {
  if (!file::start_vips()) return fail("cannot start the image library");
  g_autoptr(VipsImage) in = vips_image_new_from_memory(picture.pixels.data(), picture.pixels.size(),
                                                       int(picture.width), int(picture.height), 4, VIPS_FORMAT_UCHAR);
  g_autoptr(VipsImage) out = nullptr;
  if (!in || vips_resize(in, &out, double(factor), nullptr)) return file::vips_failure("cannot prepare the text reading");
  size_t size = 0;
  std::unique_ptr<uint8_t, decltype(&g_free)> bytes(static_cast<uint8_t*>(vips_image_write_to_memory(out, &size)), g_free);
  if (!bytes) return file::vips_failure("cannot prepare the text reading");
  platform::RgbaImage result{uint32_t(out->Xsize), uint32_t(out->Ysize), {}};
  result.pixels.assign(bytes.get(), bytes.get() + size);
  return result;
}

bool dark(Rgb colour) { return to_lab(colour).l < 55.0f; }

// The picture with every dark area inverted, so that all text is dark on light: tesseract reads
// little light-on-dark text. Areas are painted largest first, so an area inside another decides
// for its own pixels.
platform::RgbaImage dark_areas_inverted(const platform::RgbaImage& picture, int scale, const RegionAnalysis& analysis) {
  const int width = int(picture.width), height = int(picture.height);
  std::vector<uint8_t> invert(size_t(width) * size_t(height), dark(analysis.background) ? 1 : 0);
  std::vector<const Region*> areas;
  for (const Region& r : analysis.regions) areas.push_back(&r);
  std::sort(areas.begin(), areas.end(), [](const Region* a, const Region* b) { return a->box.area() > b->box.area(); });
  for (const Region* r : areas) {
    const uint8_t flag = dark(r->colour) ? 1 : 0;
    const int x0 = std::clamp(r->box.x * scale, 0, width), x1 = std::clamp(r->box.right() * scale, 0, width);
    const int y0 = std::clamp(r->box.y * scale, 0, height), y1 = std::clamp(r->box.bottom() * scale, 0, height);
    for (int y = y0; y < y1; ++y) std::fill_n(invert.begin() + long(y) * width + x0, std::max(0, x1 - x0), flag);
  }
  platform::RgbaImage out = picture;
  for (size_t i = 0; i < invert.size(); ++i) {
    if (invert[i] == 0) continue;
    for (size_t c = 0; c < 3; ++c) out.pixels[i * 4 + c] = uint8_t(255 - out.pixels[i * 4 + c]);
  }
  return out;
}

}  // namespace

Result<std::vector<Word>> read_words(const platform::RgbaImage& picture, int scale, const RegionAnalysis& analysis) {
  const int factor = scale > 1 ? 1 : kSmallTextUpscale;
  auto large = enlarged(dark_areas_inverted(picture, scale, analysis), factor);
  if (!large) return large.error();
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
    return fail("the text reader has no English data (tesseract-ocr-eng)");
  api.SetVariable("debug_file", "/dev/null");
  // Interfaces are scattered text, not pages of prose.
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  api.SetImage(large->pixels.data(), int(large->width), int(large->height), 4, int(large->width) * 4);
  api.SetSourceResolution(96 * factor);
  if (api.Recognize(nullptr) != 0) return fail("the text could not be read from the screenshot");
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  std::vector<Word> words;
  if (!it) return words;
  const int divisor = factor == 1 ? scale : 1;
  int line = -1;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) ++line;
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || it->Confidence(tesseract::RIL_WORD) < kMinConfidence) continue;
    std::string word(text.get());
    if (!has_letter_or_digit(word)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    auto css = [&](int v) { return factor > 1 ? v / factor : v / divisor; };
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
