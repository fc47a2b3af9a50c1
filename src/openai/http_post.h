#pragma once
// A POST of a JSON body that follows redirects itself, so the key never reaches another address.
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

inline constexpr int MAX_REDIRECTS = 5;

// POSTs `body` to `url` with the "Content-Type: application/json" header and `authorization_line`
// ("Authorization: ...") and returns the body of the final reply. Follows at most five redirects,
// each checked by check_request_url; a redirected request never carries the authorization line.
// 307/308 repeat the POST, 301/302/303 continue with a GET without body.
Result<std::string> post_json(std::string url, const std::string& authorization_line, std::string_view body);

}  // namespace nw::openai
