#pragma once
// The JSON bodies of the two chat-completion requests.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "markup/stack.h"

namespace nw::openai {

// Prefix of the inline image: the PNG travels as a data URL inside the body.
inline constexpr std::string_view PNG_DATA_URL_PREFIX = "data:image/png;base64,";

// The stack's reply-format instruction, one line feed, then the prompt unchanged.
std::string instruction_text(std::string_view prompt, const markup::Stack& stack = markup::default_stack());

// {"messages":[system: instruction, user: text],"model":model}
nlohmann::json text_request_body(std::string model, std::string instruction, std::string_view text);

// {"max_tokens":3000,"messages":[user: [text part, image part]],"model":model}
nlohmann::json vision_request_body(std::string model, std::string instruction, std::string_view base64_png);

// What a refinement asks of the model: the first picture is the target, the second the page as the
// current markup draws it; the answer is the markup that makes the second match the first.
inline constexpr std::string_view REFINE_INSTRUCTION =
    "The first picture is a screenshot of a user interface. The second picture is the page that the "
    "markup below renders. Change the markup so that its page matches the screenshot as closely as "
    "possible: layout, sizes, spacing, colours, fonts and text. Answer with the whole new markup, "
    "in the same JSON format.";

// The instruction of a refinement: instruction_text(prompt, stack), REFINE_INSTRUCTION, then the
// current markup.
std::string refine_instruction_text(std::string_view prompt, std::string_view markup,
                                    const markup::Stack& stack = markup::default_stack());

// What a refinement says of the measured differences between the two pictures, after its
// instruction: a heading and a line each, the largest first; nothing when there are none.
std::string differences_text(const std::vector<std::string>& differences);

// vision_request_body with a second image part after the first: the target, then the render.
nlohmann::json refine_request_body(std::string model, std::string instruction, std::string_view target_base64_png,
                                   std::string_view render_base64_png);

// What the streaming request asks of the sampler: the output cap, and for variants that must
// differ from one another, a temperature and a seed (absent: the service's own defaults).
struct Sampling {
  int max_tokens = 3000;
  std::optional<double> temperature;
  std::optional<int64_t> seed;
};

// What a conversion asks of the model: the code (sent as the user's message), written in `from`,
// rewritten in `to` and looking the same. How to answer follows it (reply_shape.h).
std::string convert_instruction_text(const markup::Stack& from, const markup::Stack& to);

// A conversion's streaming request: {"max_tokens","messages":[system: instruction, user: code],
// "model","stream":true} with "seed" and "temperature" when given; no picture.
nlohmann::json convert_request_body(std::string model, std::string instruction, std::string_view code,
                                    const Sampling& sampling);

// The streaming request: {"max_tokens","messages":[user: [image part(s), text part]],"model",
// "stream":true} with "seed" and "temperature" when given. The pictures come before the words:
// small vision models follow the words only when they come after the picture. `render_base64_png`
// (a refinement's render) follows the target when not empty. `words_first` puts the text part
// first instead, as image_to_notes does.
nlohmann::json streaming_request_body(std::string model, std::string text, std::string_view target_base64_png,
                                      std::string_view render_base64_png, const Sampling& sampling,
                                      bool words_first = false);

// Compact UTF-8 text with members in name order. Fails (no throw) on text that is not UTF-8.
Result<std::string> serialize_body(const nlohmann::json& body);

}  // namespace nw::openai
