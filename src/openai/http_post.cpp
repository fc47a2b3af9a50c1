#include "openai/http_post.h"

#include <nlohmann/json.hpp>

#include "openai/http_status.h"
#include "openai/redact.h"
#include "openai/service_error.h"
#include "openai/url_policy.h"

namespace nw::openai {
namespace {

constexpr const char* kJsonContentType = "Content-Type: application/json";

HttpHop first_hop(const ServiceRequest& request) {
  HttpHop hop{request.url, request.method, {}, request.method == HttpMethod::Post ? request.body : std::string_view()};
  if (request.method == HttpMethod::Post) hop.headers.emplace_back(kJsonContentType);
  if (!request.authorization_line.empty()) hop.headers.push_back(request.authorization_line);
  return hop;
}

// The request that follows a redirect never carries the key. 307 and 308 repeat a POST with its
// body; every other redirect continues with a GET without body, as browsers do.
HttpHop redirected_hop(const HttpHop& previous, long status, std::string target) {
  bool keeps_method = status == 307 || status == 308;
  if (!keeps_method || previous.method == HttpMethod::Get) return {std::move(target), HttpMethod::Get, {}, {}};
  return {std::move(target), HttpMethod::Post, {kJsonContentType}, previous.body};
}

// The status's description with the service's error.message; the kind from the status, else from
// the error's code or type.
Error refusal(const HttpReply& reply, const std::string& url, bool with_message) {
  std::string text = status_error_description(reply.status, reply.reason, url);
  const nlohmann::json error = with_message ? error_member(reply.refused_body) : nlohmann::json();
  std::string message = service_error_message(error);
  if (!message.empty()) text += ": " + message;
  return fail(refused_status_kind(reply.status, error), std::move(text));
}

Result<HttpReply> follow_redirects(const ServiceRequest& request, TransferControl& control, RefusedReply* refused) {
  HttpHop hop = first_hop(request);
  for (int redirects = 0;; ++redirects) {
    if (auto allowed = check_request_url(hop.url); !allowed) return allowed.error();
    auto reply = perform_http(hop, control);
    if (!reply) return reply.error();
    if (reply->status < 300) return reply;
    if (reply->status >= 400) {
      if (refused != nullptr) *refused = {reply->status, reply->refused_body};
      return refusal(*reply, hop.url, control.refused_body_limit > 0);
    }
    if (reply->redirect_url.empty()) {
      return fail(ErrorKind::Refused,
                  status_error_description(reply->status, reply->reason, hop.url) + ": no usable Location header");
    }
    if (redirects == MAX_REDIRECTS) {
      return fail(ErrorKind::Refused, "error following redirect for url (" + printable_ascii(hop.url) +
                                          "): too many redirects (more than " + std::to_string(MAX_REDIRECTS) + ")");
    }
    hop = redirected_hop(hop, reply->status, std::move(reply->redirect_url));
  }
}

}  // namespace

Result<HttpReply> send_request(const ServiceRequest& request, TransferControl& control, RefusedReply* refused) {
  auto reply = follow_redirects(request, control, refused);
  if (reply) return reply;
  return with_message(redact_secret(reply.error().message, request.secret), reply.error());
}

Result<std::string> post_json(std::string url, const std::string& authorization_line, std::string_view secret,
                              std::string_view body) {
  TransferControl control;
  auto reply = send_request({std::move(url), HttpMethod::Post, authorization_line, secret, body}, control);
  if (!reply) return reply.error();
  return std::move(reply->body);
}

}  // namespace nw::openai
