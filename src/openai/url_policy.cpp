#include "openai/url_policy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <strings.h>

#include "core/owned.h"

namespace nw::openai {
namespace {

struct UrlPart {
  std::string text;
  bool ok = false;
};

UrlPart url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  const bool found = curl_url_get(url, part, &value, 0) == CURLUE_OK;
  const UniqueHandle<char*, curl_free> owned(value);
  if (!found || value == nullptr) return {};
  return UrlPart{value, true};
}

bool is_loopback_host(const std::string& host) {
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // The URL parser hands IPv6 hosts back in brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    std::string bare = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

std::string refused(std::string_view url, std::string_view why) {
  return "refused url (" + printable_ascii(url) + "): " + std::string(why);
}

}  // namespace

std::string printable_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return out;
}

Result<void> check_request_url(std::string_view url) {
  const UniqueHandle<CURLU*, curl_url_cleanup> parsed(curl_url());
  if (!parsed) return fail("out of memory while parsing a url");
  std::string text(url);
  CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return fail(ErrorKind::Refused, "invalid url (" + printable_ascii(url) + "): " + curl_url_strerror(code));
  }
  UrlPart scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  UrlPart host = url_part(parsed.get(), CURLUPART_HOST);
  if (!scheme.ok || !host.ok)
    return fail(ErrorKind::Refused, "invalid url (" + printable_ascii(url) + "): no scheme or host");
  if (scheme.text == "https") return {};
  if (scheme.text != "http") return fail(ErrorKind::Refused, refused(url, "only https addresses are supported"));
  if (!is_loopback_host(host.text)) {
    return fail(ErrorKind::Refused,
                refused(url, "plain http is allowed only for a loopback host (127.0.0.0/8, ::1, localhost)"));
  }
  return {};
}

}  // namespace nw::openai
