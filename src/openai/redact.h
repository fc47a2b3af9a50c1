#pragma once
// Keeping the API key out of every text that leaves the client: services may echo the
// Authorization header in a reason phrase or an error message, or put the key in a redirect.
#include <string>
#include <string_view>

namespace nw::openai {

inline constexpr std::string_view REDACTED = "[redacted]";

// `text` with every occurrence of `secret` replaced by "[redacted]"; unchanged when `secret` is empty.
std::string redact_secret(std::string text, std::string_view secret);

}  // namespace nw::openai
