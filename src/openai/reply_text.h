#pragma once
// The model's message content as text, for the callers that parse it.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace nw::openai {

// The content when it is a JSON string; a failure naming what came instead (missing or not text).
Result<std::string> reply_text(const nlohmann::json& content);

inline constexpr std::string_view PARSE_FAILURE = "Failed to parse response from OpenAI";

// The model's answer as the commands return it: the content as text, cleaned by
// sanitize_json_in_openai_response and parsed as one JSON document of any kind.
Result<nlohmann::json> parse_model_answer(const nlohmann::json& content);

}  // namespace nw::openai
