#pragma once
// The model's message content as text, for the callers that parse it.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace nw::openai {

// The content when it is a JSON string; a failure naming what came instead (missing or not text).
Result<std::string> reply_text(const nlohmann::json& content);

}  // namespace nw::openai
