#pragma once
// Which addresses the client may talk to: any https address, plain http only on loopback.
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

// Succeeds for https URLs and for http URLs whose host is 127.0.0.0/8, ::1 or localhost.
// The error text names the URL and the rule it breaks.
Result<void> check_request_url(std::string_view url);

// `text` with every byte outside visible ASCII and space replaced by '?', so that text
// from outside (addresses, reason phrases) stays printable and valid UTF-8 in error texts.
std::string printable_ascii(std::string_view text);

}  // namespace nw::openai
