#include "openai/http_transfer.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <new>

#include "core/app_config.h"
#include "core/owned.h"
#include "openai/http_status.h"
#include "openai/url_policy.h"

namespace nw::openai {
namespace {

constexpr long kConnectTimeoutMs = 30'000;
constexpr const char* kSystemRootCertificates = "/etc/ssl/certs/ca-certificates.crt";

struct Transfer {
  long status = 0;
  std::string reason;
  std::string body;
  bool out_of_memory = false;
};

using Easy = UniqueHandle<CURL*, curl_easy_cleanup>;
using HeaderList = UniqueHandle<curl_slist*, curl_slist_free_all>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Status lines start with "HTTP/"; after 1xx interim replies the last one is the final status.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (!line.starts_with("HTTP/")) return size * count;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return size * count;
  std::string_view rest = line.substr(space + 1);
  std::string_view code = rest.substr(0, 3);
  long status = 0;
  auto parsed = std::from_chars(code.data(), code.data() + code.size(), status);
  transfer->status = (parsed.ec == std::errc() && parsed.ptr == code.data() + 3) ? status : 0;
  transfer->reason = rest.size() > 4 ? std::string(rest.substr(4)) : std::string();
  while (transfer->reason.ends_with(' ')) transfer->reason.pop_back();
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->status >= 400) return 0;             // refused: abort without reading the body
  if (transfer->status >= 300) return size * count;  // a redirect's body is of no use
  try {
    transfer->body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    transfer->out_of_memory = true;
    return 0;
  }
  return size * count;
}

void configure(CURL* curl, const HttpHop& hop, curl_slist* headers, Transfer& transfer, char* error_buffer) {
  curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Whatever the environment says, no proxy sees the key.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CAINFO, kSystemRootCertificates);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  static const std::string user_agent = std::string(config::PRODUCT_NAME) + "/" + std::string(config::VERSION);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (hop.method == HttpMethod::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
}

Result<HeaderList> header_list(const HttpHop& hop) {
  HeaderList list;
  // An empty "Expect:" keeps curl from waiting for "100 Continue" before large bodies.
  std::vector<std::string> lines = hop.headers;
  lines.emplace_back("Expect:");
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return fail("out of memory while building the request headers");
    list.release();
    list.reset(grown);
  }
  return list;
}

std::string sending_error(const HttpHop& hop, CURLcode code, const char* error_buffer) {
  std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  return "error sending request for url (" + printable_ascii(hop.url) + "): " + printable_ascii(detail);
}

}  // namespace

Result<HttpReply> perform_http(const HttpHop& hop) {
  init_curl_once();
  Easy curl(curl_easy_init());
  if (!curl) return fail("error sending request for url (" + printable_ascii(hop.url) + "): cannot create a client");
  auto headers = header_list(hop);
  if (!headers) return headers.error();

  Transfer transfer;
  char error_buffer[CURL_ERROR_SIZE] = {};
  configure(curl.get(), hop, headers->get(), transfer, error_buffer);
  CURLcode code = curl_easy_perform(curl.get());
  long final_status = 0;
  if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &final_status) == CURLE_OK && final_status != 0) {
    transfer.status = final_status;
  }

  // Once a refused status line has arrived, it is the answer, whatever happened to the body.
  if (transfer.status >= 400) {
    return fail(status_error_description(transfer.status, transfer.reason, hop.url));
  }
  if (transfer.out_of_memory) {
    return fail("error reading response body from url (" + printable_ascii(hop.url) + "): out of memory");
  }
  if (code != CURLE_OK) return fail(sending_error(hop, code, error_buffer));

  HttpReply reply{transfer.status, std::move(transfer.reason), std::move(transfer.body), {}};
  char* location = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
    reply.redirect_url = location;
  }
  return reply;
}

}  // namespace nw::openai
