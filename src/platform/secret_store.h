#pragma once
// The desktop's secret store, holding the chat-completion API key.
// Calls may block (an unlock prompt, a slow bus): never call them on the main thread.
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::platform {

// The stored key; empty text when none is stored. An error when the store cannot be read.
Result<std::string> secret_load_api_key();
// Stores `key`; an empty key removes the stored item.
Result<void> secret_store_api_key(std::string_view key);

}  // namespace nw::platform
