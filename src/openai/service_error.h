#pragma once
// What an OpenAI-style service says when it refuses: {"error": {"message", "type", "code"}} (or
// {"error": "text"}), in a refused HTTP body or as an event inside a stream that began with 200.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

// error.message, or error itself when it is a text; empty when there is neither.
std::string service_error_message(const nlohmann::json& error);

// The cause an error member names: by its code (a status like 401, or a name like
// "invalid_api_key", "model_not_found", "rate_limit_exceeded") or its type; Refused when it names
// none that is known.
ErrorKind service_error_kind(const nlohmann::json& error);

// The cause of a refused HTTP status: 401/403 Auth, 404 NotFound, 429 RateLimit; for any other
// status the service's error member decides, and Refused when it names nothing known.
ErrorKind refused_status_kind(long status, const nlohmann::json& error);

// The "error" member of a body, or null when the body is not JSON or has none.
nlohmann::json error_member(std::string_view body);

}  // namespace nw::openai
