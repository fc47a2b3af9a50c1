#include "openai/http_status.h"

#include "openai/url_policy.h"

namespace nw::openai {
namespace {

std::string_view standard_reason(long status) {
  switch (status) {
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

std::string_view status_class(long status) {
  if (status >= 300 && status < 400) return "redirection";
  if (status >= 400 && status < 500) return "client error";
  if (status >= 500 && status < 600) return "server error";
  return "error";
}

}  // namespace

std::string status_error_description(long status, std::string_view reason, std::string_view url) {
  std::string phrase = reason.empty() ? std::string(standard_reason(status)) : printable_ascii(reason);
  std::string code = std::to_string(status);
  if (!phrase.empty()) code += " " + phrase;
  return "HTTP status " + std::string(status_class(status)) + " (" + code + ") for url (" + printable_ascii(url) + ")";
}

}  // namespace nw::openai
