#pragma once
// The "Authorization" header line built from the user's API key.
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

// "Authorization: Bearer " + key, the key untrimmed. Fails when the key holds a byte a header
// value may not carry (anything but tab, space and 0x21-0x7E); the error text never holds the key.
Result<std::string> authorization_header(std::string_view api_key);

}  // namespace nw::openai
