#pragma once
// The one error type of the back end and the expected-style result that carries
// it across module boundaries. Failures are values: no exception leaves a module.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace nw {

// What went wrong, as far as the code that saw the failure knows. The page chooses its advice
// and actions from this, never from the text, so a kind is set where the cause is known (an
// HTTP status, the code inside a service's error, curl's code, the portal's answer) and kept
// by whoever adds context to the text.
enum class ErrorKind {
  Other,
  Stopped,         // the user stopped the work
  Auth,            // the service refused the key (HTTP 401/403, or its error names the key)
  NotFound,        // the service does not know the model or path (HTTP 404, "model_not_found")
  RateLimit,       // the service's rate limit or quota (HTTP 429)
  Network,         // the service could not be reached: address, connection, TLS
  Timeout,         // the service went silent
  TokenLimit,      // the answer was cut off at the model's token limit
  BadReply,        // the answer was not what was asked for (no JSON where JSON was asked for)
  WordsOnly,       // the model answered in words, with no code in its answer
  Refused,         // the service or a policy refused the request for another reason
  PortalMissing,   // the desktop has no portal for the service asked for
  Io,              // a file or the secret store could not be read or written
  InvalidRequest,  // the page sent an unknown command or unusable arguments
};

// The kind's name on the bridge ("auth", "not_found", ...).
constexpr std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Stopped:
      return "stopped";
    case ErrorKind::Auth:
      return "auth";
    case ErrorKind::NotFound:
      return "not_found";
    case ErrorKind::RateLimit:
      return "rate_limit";
    case ErrorKind::Network:
      return "network";
    case ErrorKind::Timeout:
      return "timeout";
    case ErrorKind::TokenLimit:
      return "token_limit";
    case ErrorKind::BadReply:
      return "bad_reply";
    case ErrorKind::WordsOnly:
      return "words_only";
    case ErrorKind::Refused:
      return "refused";
    case ErrorKind::PortalMissing:
      return "portal_missing";
    case ErrorKind::Io:
      return "io";
    case ErrorKind::InvalidRequest:
      return "invalid_request";
    case ErrorKind::Other:
      break;
  }
  return "other";
}

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }
inline Error fail(ErrorKind kind, std::string message) { return Error{std::move(message), kind}; }

// The same failure with `context` written before its text; the kind stays.
inline Error with_context(std::string_view context, const Error& error) {
  return Error{std::string(context) + error.message, error.kind};
}

// The same failure with its text replaced (e.g. a secret removed); the kind stays.
inline Error with_message(std::string message, const Error& error) { return Error{std::move(message), error.kind}; }

}  // namespace nw
