#pragma once
// The commands that keep the chat-completion API key in the desktop's secret store.
// Both block on the store: run them on a worker thread, never on the main thread.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace nw::main {

// The stored key as a JSON string; "" when none is stored or the store cannot be read.
// Never an error.
Result<nlohmann::json> load_api_key();

// Stores `api_key` (an empty key removes the stored one). Success is null; the error says
// why the secret service refused, without the key.
Result<nlohmann::json> store_api_key(const std::string& api_key);

}  // namespace nw::main
