#pragma once
// One HTTP exchange on its own libcurl handle; redirects are reported, not followed.
#include <string>
#include <vector>

#include "core/result.h"

namespace nw::openai {

enum class HttpMethod { Post, Get };

struct HttpHop {
  std::string url;
  HttpMethod method = HttpMethod::Post;
  std::vector<std::string> headers;  // complete header lines, "Name: value"
  std::string_view body;             // sent with its length on a POST
};

struct HttpReply {
  long status = 0;
  std::string reason;        // phrase of the final status line
  std::string body;          // read only for statuses below 300
  std::string redirect_url;  // absolute target of a 3xx with a Location header
};

// Fails with a description on transport errors (naming the URL) and on a final status >= 400
// (naming the URL, the status and its phrase); the body of a refused reply is never read.
Result<HttpReply> perform_http(const HttpHop& hop);

}  // namespace nw::openai
