#include "openai/http_transfer.h"

#include <curl/curl.h>

#include <charconv>
#include <mutex>
#include <new>

#include "core/app_config.h"
#include "core/owned.h"
#include "openai/url_policy.h"

namespace nw::openai {
namespace {

using Clock = std::chrono::steady_clock;
using Easy = UniqueHandle<CURL*, curl_easy_cleanup>;
using Multi = UniqueHandle<CURLM*, curl_multi_cleanup>;
using HeaderList = UniqueHandle<curl_slist*, curl_slist_free_all>;
using CurlUrl = UniqueHandle<CURLU*, curl_url_cleanup>;

constexpr long kConnectTimeoutMs = 30'000;
constexpr int kPollIntervalMs = 250;
constexpr const char* kSystemRootCertificates = "/etc/ssl/certs/ca-certificates.crt";

struct Transfer {
  TransferControl* control = nullptr;
  long status = 0;
  std::string reason;
  std::string location;
  std::string content_type;
  std::string body;
  std::string refused_body;
  size_t received = 0;  // decoded body bytes, all statuses
  curl_off_t uploaded = -1;
  bool headers_done = false;
  bool too_large = false;
  bool out_of_memory = false;
  Clock::time_point last_activity = Clock::now();
  Clock::time_point refused_deadline = Clock::time_point::max();
};

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

void read_status_line(Transfer& transfer, std::string_view line) {
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  std::string_view code = rest.substr(0, 3);
  long status = 0;
  auto parsed = std::from_chars(code.data(), code.data() + code.size(), status);
  transfer.status = (parsed.ec == std::errc() && parsed.ptr == code.data() + 3) ? status : 0;
  transfer.reason = rest.size() > 4 ? std::string(rest.substr(4)) : std::string();
  transfer.location.clear();
  transfer.content_type.clear();
  transfer.headers_done = false;
}

bool starts_with_name(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

std::string_view header_value(std::string_view line) {
  std::string_view value = line.substr(line.find(':') + 1);
  while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
  return value;
}

// The end of a final header block. A redirect has nothing more to offer; a refused reply
// is cut here unless the caller reads some of its body (within a time bound).
bool on_headers_done(Transfer& transfer) {
  if (transfer.status >= 100 && transfer.status < 200) return true;  // an interim reply; more follow
  transfer.headers_done = true;
  if (transfer.status >= 300 && transfer.status < 400) return false;
  if (transfer.status >= 400) {
    if (transfer.control->refused_body_limit == 0) return false;
    transfer.refused_deadline = Clock::now() + transfer.control->refused_body_time;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer.last_activity = Clock::now();
  std::string_view line = trim_line_end(std::string_view(data, length));
  if (std::string_view(data, length).starts_with("HTTP/")) {
    read_status_line(transfer, line);
  } else if (line.empty()) {
    if (!on_headers_done(transfer)) return 0;  // ends the transfer: the status is the answer
  } else if (starts_with_name(line, "location")) {
    transfer.location = std::string(header_value(line));
  } else if (starts_with_name(line, "content-type")) {
    transfer.content_type = std::string(header_value(line));
  }
  return length;
}

size_t keep_refused_body(Transfer& transfer, std::string_view piece) {
  size_t room = transfer.control->refused_body_limit - transfer.refused_body.size();
  transfer.refused_body.append(piece.substr(0, room));
  return piece.size() > room ? 0 : piece.size();  // enough read: end the transfer
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view piece(data, size * count);
  transfer.last_activity = Clock::now();
  transfer.received += piece.size();
  if (transfer.received > MAX_REPLY_BYTES) {
    transfer.too_large = true;
    return 0;
  }
  if (transfer.status >= 400) return keep_refused_body(transfer, piece);
  if (transfer.status >= 300) return piece.size();
  TransferControl& control = *transfer.control;
  if (control.on_body) {
    if (control.on_body(piece, transfer.content_type)) return piece.size();
    control.stopped_by_reader = true;
    return 0;
  }
  try {
    transfer.body.append(piece);
  } catch (const std::bad_alloc&) {
    transfer.out_of_memory = true;
    return 0;
  }
  return piece.size();
}

// Sending a large body counts as activity too: the stall bound is about silence.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (uploaded != transfer.uploaded) {
    transfer.uploaded = uploaded;
    transfer.last_activity = Clock::now();
  }
  return 0;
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
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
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

std::string reading_error(const HttpHop& hop, std::string_view why) {
  return "error reading response body from url (" + printable_ascii(hop.url) + "): " + std::string(why);
}

// The Location header made absolute against the request's URL; empty when there is none or it is unusable.
std::string absolute_location(const std::string& base, const std::string& location) {
  if (location.empty()) return {};
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string result = text;
  curl_free(text);
  return result;
}

enum class LoopEnd { Finished, Cancelled, Stalled, RefusedBodyTimeUp };

// Drives the transfer until it ends, the caller cancels it, it stalls, or a refused body's time is up.
// A cancellation wakes the poll at once.
LoopEnd run_transfer(CURLM* multi, Transfer& transfer, CURLcode& code) {
  TransferControl& control = *transfer.control;
  for (;;) {
    int running = 0;
    CURLMcode multi_code = curl_multi_perform(multi, &running);
    if (multi_code != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      return LoopEnd::Finished;
    }
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) code = message->data.result;
      }
      return LoopEnd::Finished;
    }
    if (control.cancellation != nullptr && control.cancellation->cancelled()) return LoopEnd::Cancelled;
    const auto now = Clock::now();
    if (control.stall_limit.count() > 0 && now - transfer.last_activity >= control.stall_limit) return LoopEnd::Stalled;
    if (now >= transfer.refused_deadline) return LoopEnd::RefusedBodyTimeUp;
    curl_multi_poll(multi, nullptr, 0, kPollIntervalMs, nullptr);
    if (control.on_tick) control.on_tick();
  }
}

}  // namespace

Result<HttpReply> perform_http(const HttpHop& hop, TransferControl& control) {
  init_curl_once();
  Easy curl(curl_easy_init());
  Multi multi(curl_multi_init());
  if (!curl || !multi) {
    return fail("error sending request for url (" + printable_ascii(hop.url) + "): cannot create a client");
  }
  auto headers = header_list(hop);
  if (!headers) return headers.error();

  Transfer transfer;
  transfer.control = &control;
  char error_buffer[CURL_ERROR_SIZE] = {};
  configure(curl.get(), hop, headers->get(), transfer, error_buffer);
  curl_multi_add_handle(multi.get(), curl.get());
  if (control.cancellation != nullptr) {
    control.cancellation->set_waker([handle = multi.get()] { curl_multi_wakeup(handle); });
  }
  CURLcode code = CURLE_OK;
  LoopEnd end = run_transfer(multi.get(), transfer, code);
  if (control.cancellation != nullptr) control.cancellation->set_waker(nullptr);
  curl_multi_remove_handle(multi.get(), curl.get());

  if (end == LoopEnd::Cancelled) {
    control.cancelled = true;
    return fail(ErrorKind::Stopped, "error sending request for url (" + printable_ascii(hop.url) + "): stopped");
  }
  if (end == LoopEnd::Stalled) {
    control.stalled = true;
    return fail(ErrorKind::Timeout,
                "error sending request for url (" + printable_ascii(hop.url) + "): the service sent nothing");
  }
  // Once a refused or redirecting header block has arrived, it is the answer, whatever happened to the body.
  if (transfer.status >= 400 || (transfer.headers_done && transfer.status >= 300)) {
    HttpReply reply{transfer.status, std::move(transfer.reason), {}, std::move(transfer.refused_body), {}};
    if (transfer.status < 400) reply.redirect_url = absolute_location(hop.url, transfer.location);
    return reply;
  }
  if (transfer.too_large) {
    return fail(reading_error(hop, "the reply is larger than " + std::to_string(MAX_REPLY_BYTES >> 20) + " MiB"));
  }
  if (transfer.out_of_memory) return fail(reading_error(hop, "out of memory"));
  if (control.stopped_by_reader) return fail(reading_error(hop, "the reply could not be read"));
  // Whatever curl reports (no such host, a refused or reset connection, TLS), the service was not reached.
  if (code != CURLE_OK) return fail(ErrorKind::Network, sending_error(hop, code, error_buffer));
  return HttpReply{transfer.status, std::move(transfer.reason), std::move(transfer.body), {}, {}};
}

}  // namespace nw::openai
