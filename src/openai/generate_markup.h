#pragma once
// The `generate_markup` command: `image_to_notes` with the answer streamed as it is written,
// a way to stop it, and bounds on how long a silent service may hold it.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "markup/stack.h"
#include "openai/cancellation.h"

namespace nw::openai {

inline constexpr std::string_view STOPPED_TEXT = "Stopped";
inline constexpr std::string_view TOKEN_LIMIT_TEXT =
    "Failed to parse response from OpenAI: the answer was cut off at the model's token limit";

// A refinement: the markup on screen and its render (PNG bytes at the screenshot's viewport) go
// with the screenshot, and the model is asked for the markup that makes the render match it.
struct Refinement {
  std::string markup;
  std::string render_png;
};

struct GenerationOptions {
  int image_size = 2048;  // the longer side of the picture sent, in pixels
  std::chrono::milliseconds stall_limit{60'000};
  std::chrono::milliseconds refused_body_time{10'000};
  std::optional<Refinement> refinement;  // none: a first answer from the screenshot alone
  const markup::Stack* stack = &markup::default_stack();  // what the code is asked in
};

// "The service sent nothing for 60 seconds" for the given bound.
std::string stall_text(std::chrono::milliseconds limit);

// Sends the screenshot with "stream": true, passes the answer's text to `on_text` as it arrives,
// in pieces (in order, the first at once, then at most about ten a second; together they are
// the whole text) and returns what
// `image_to_notes` returns for the whole text. Cancelling `cancellation` ends the transfer at
// once with "Stopped". An empty key sends no Authorization header. A model that refuses
// `max_tokens` is asked once more with `max_completion_tokens`.
Result<nlohmann::json> generate_markup(const std::string& file_path, const std::string& api_key,
                                       const std::string& prompt, const GenerationOptions& options,
                                       Cancellation& cancellation,
                                       const std::function<void(std::string_view)>& on_text);

}  // namespace nw::openai
