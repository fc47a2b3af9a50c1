#pragma once
// A request to the chat service that follows redirects itself, so the key never reaches another
// address, and that keeps the key out of every text it returns.
#include <string>
#include <string_view>

#include "core/result.h"
#include "openai/http_transfer.h"

namespace nw::openai {

inline constexpr int MAX_REDIRECTS = 5;

struct ServiceRequest {
  std::string url;
  HttpMethod method = HttpMethod::Post;
  std::string authorization_line;  // "Authorization: ..." on the first hop only; empty for none
  std::string_view secret;         // the key: removed from every text returned
  std::string_view body;           // a JSON body, for a POST
};

// Sends the request and returns the final success reply. Follows at most five redirects, each
// checked by check_request_url; a redirected request never carries the authorization line;
// 307/308 repeat the POST, 301/302/303 continue with a GET without body. A refused status fails
// with its description ("HTTP status client error (401 Unauthorized) for url (...)"), followed by
// ": " and the service's error.message when `control` reads refused bodies and the body has one.
// `refused`, when given, receives a refused status and what was read of its body.
struct RefusedReply {
  long status = 0;
  std::string body;
};
Result<HttpReply> send_request(const ServiceRequest& request, TransferControl& control,
                               RefusedReply* refused = nullptr);

// A POST of `body` as JSON with `authorization_line`, returning the success body.
Result<std::string> post_json(std::string url, const std::string& authorization_line, std::string_view secret,
                              std::string_view body);

}  // namespace nw::openai
