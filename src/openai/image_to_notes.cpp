// The `image_to_notes` command: a saved screenshot in, the vision model's parsed JSON reply out.
#include <cstdio>

#include "openai/openai.h"
#include "openai/reply_text.h"
#include "utils/file/file.h"

namespace nw::openai {
namespace {

constexpr uint32_t kImageBox = 512;

// Not a debugging leftover: callers that run the program read this line from its standard
// output to get the reply, so its form stays exactly as it is.
void print_parsed(const nlohmann::json& value) {
  std::string line = "Parsed: " + value.dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

Result<nlohmann::json> notes_from_image(std::string_view file_path, const std::string& api_key,
                                        const std::string& prompt) {
  auto base64_png = file::encode_image_to_base64(file_path, kImageBox, kImageBox);
  if (!base64_png) return with_context("Failed to read screenshot: ", base64_png.error());
  auto content = openai_vision_request(api_key, prompt, *base64_png);
  if (!content) return content.error();
  auto value = parse_model_answer(*content);
  if (!value) return value.error();
  print_parsed(*value);
  return value;
}

}  // namespace

Result<nlohmann::json> image_to_notes(const std::string& file_path, const std::string& api_key,
                                      const std::string& prompt) {
  return notes_from_image(file_path, api_key, prompt);
}

}  // namespace nw::openai
