#pragma once
// Descriptions of refused HTTP statuses.
#include <string>
#include <string_view>

namespace nw::openai {

// E.g. "HTTP status client error (401 Unauthorized) for url (http://127.0.0.1:1234/v1/chat/completions)".
// `reason` is the phrase from the status line; when empty (HTTP/2 has none) the standard phrase is used.
std::string status_error_description(long status, std::string_view reason, std::string_view url);

}  // namespace nw::openai
