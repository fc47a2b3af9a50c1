#pragma once
// The `generate_questions_from_text` command: a text in, the model's JSON array of questions out.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace nw::main {

// Asks `model` to turn `text` into questions as `prompt` describes. Success: a JSON array, the
// elements as the model wrote them. Failure: the client's description of a failed request, or the
// JSON reader's own description when the cleaned reply is not JSON or not an array.
Result<nlohmann::json> generate_questions_from_text(const std::string& api_key, std::string model,
                                                    const std::string& prompt, const std::string& text);

}  // namespace nw::main
