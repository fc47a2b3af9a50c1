#pragma once
// The models a service offers (GET {base}/models), for the settings panel.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace nw::openai {

// The `list_models` command: the ids of data[].id, sorted, without repeats. The key goes out as a
// Bearer token when it is not empty. Failures name the reason; refused statuses appear as "(NNN ".
Result<nlohmann::json> list_models(const std::string& base_url, const std::string& api_key);

// The same, giving up once the service has sent nothing for `stall_limit`.
Result<nlohmann::json> list_models_within(const std::string& base_url, const std::string& api_key,
                                          std::chrono::milliseconds stall_limit);

}  // namespace nw::openai
