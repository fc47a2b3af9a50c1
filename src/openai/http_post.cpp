#include "openai/http_post.h"

#include "openai/http_status.h"
#include "openai/http_transfer.h"
#include "openai/url_policy.h"

namespace nw::openai {
namespace {

constexpr const char* kJsonContentType = "Content-Type: application/json";

HttpHop first_hop(std::string url, const std::string& authorization_line, std::string_view body) {
  return {std::move(url), HttpMethod::Post, {kJsonContentType, authorization_line}, body};
}

// The request that follows a redirect never carries the key. 307 and 308 repeat a POST with its
// body; every other redirect continues with a GET without body, as browsers do.
HttpHop redirected_hop(const HttpHop& previous, long status, std::string target) {
  bool keeps_method = status == 307 || status == 308;
  if (!keeps_method || previous.method == HttpMethod::Get) return {std::move(target), HttpMethod::Get, {}, {}};
  return {std::move(target), HttpMethod::Post, {kJsonContentType}, previous.body};
}

}  // namespace

Result<std::string> post_json(std::string url, const std::string& authorization_line, std::string_view body) {
  HttpHop hop = first_hop(std::move(url), authorization_line, body);
  for (int redirects = 0;; ++redirects) {
    if (auto allowed = check_request_url(hop.url); !allowed) return allowed.error();
    auto reply = perform_http(hop);
    if (!reply) return reply.error();
    if (reply->status < 300) return std::move(reply->body);
    if (reply->redirect_url.empty()) {
      return fail(status_error_description(reply->status, reply->reason, hop.url) + ": no usable Location header");
    }
    if (redirects == MAX_REDIRECTS) {
      return fail("error following redirect for url (" + printable_ascii(hop.url) +
                  "): too many redirects (more than " + std::to_string(MAX_REDIRECTS) + ")");
    }
    hop = redirected_hop(hop, reply->status, std::move(reply->redirect_url));
  }
}

}  // namespace nw::openai
