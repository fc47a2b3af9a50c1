#pragma once
// One HTTP exchange on its own libcurl handle; redirects are reported, not followed.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "openai/cancellation.h"

namespace nw::openai {

// Far above any real answer; a larger reply (counted after decompression) is refused.
inline constexpr size_t MAX_REPLY_BYTES = 32u << 20;

enum class HttpMethod { Post, Get };

struct HttpHop {
  std::string url;
  HttpMethod method = HttpMethod::Post;
  std::vector<std::string> headers;  // complete header lines, "Name: value"
  std::string_view body;             // sent with its length on a POST
};

// What a caller asks of a transfer beyond the defaults, and how it ended.
struct TransferControl {
  // Receives the pieces of a success body as they arrive (decoded), with the reply's Content-Type,
  // instead of collecting them; returning false ends the transfer (the caller knows why).
  std::function<bool(std::string_view piece, std::string_view content_type)> on_body;
  // Called on the transfer's thread at least every quarter second while it runs.
  std::function<void()> on_tick;
  // Ends the transfer at once when cancelled from another thread.
  Cancellation* cancellation = nullptr;
  // A transfer that moves no byte for this long ends (zero: no bound).
  std::chrono::milliseconds stall_limit{0};
  // How much of a refused reply's body is read, and for how long (zero bytes: the exchange
  // ends at the refused reply's headers).
  size_t refused_body_limit = 0;
  std::chrono::milliseconds refused_body_time{10'000};

  // Set by the transfer.
  bool cancelled = false;
  bool stalled = false;
  bool stopped_by_reader = false;  // on_body returned false
};

struct HttpReply {
  long status = 0;
  std::string reason;        // phrase of the final status line
  std::string body;          // a success body, unless TransferControl::on_body took it
  std::string refused_body;  // the part of a refused body that was read (see refused_body_limit)
  std::string redirect_url;  // absolute target of a 3xx with a Location header
};

// Returns the reply for any status (a redirect or refused status ends at its headers, see
// TransferControl). Fails with a description naming the URL on transport errors, a reply larger
// than MAX_REPLY_BYTES, a stall, a cancellation or a reader that ended the transfer.
Result<HttpReply> perform_http(const HttpHop& hop, TransferControl& control);

}  // namespace nw::openai
