#include "openai/service_error.h"

#include <array>
#include <utility>

#include "core/json_depth.h"

namespace nw::openai {
namespace {

using nlohmann::json;

ErrorKind status_kind(long status) {
  if (status == 401 || status == 403) return ErrorKind::Auth;
  if (status == 404) return ErrorKind::NotFound;
  if (status == 429) return ErrorKind::RateLimit;
  return ErrorKind::Refused;
}

// Names seen from OpenAI and the servers that speak its protocol (codes and types alike).
constexpr std::array<std::pair<std::string_view, ErrorKind>, 12> kNamedKinds{{
    {"invalid_api_key", ErrorKind::Auth},
    {"authentication_error", ErrorKind::Auth},
    {"unauthorized", ErrorKind::Auth},
    {"permission_denied", ErrorKind::Auth},
    {"permission_error", ErrorKind::Auth},
    {"model_not_found", ErrorKind::NotFound},
    {"not_found_error", ErrorKind::NotFound},
    {"not_found", ErrorKind::NotFound},
    {"rate_limit_exceeded", ErrorKind::RateLimit},
    {"rate_limit_error", ErrorKind::RateLimit},
    {"insufficient_quota", ErrorKind::RateLimit},
    {"too_many_requests", ErrorKind::RateLimit},
}};

ErrorKind named_kind(const json* value) {
  if (value == nullptr) return ErrorKind::Refused;
  if (value->is_number_integer()) return status_kind(value->get<long>());
  if (!value->is_string()) return ErrorKind::Refused;
  const std::string& name = value->get_ref<const std::string&>();
  // Some servers send the status as a text ("401").
  if (name.size() == 3 && name.find_first_not_of("0123456789") == std::string::npos) {
    return status_kind(std::stol(name));
  }
  for (const auto& [known, kind] : kNamedKinds) {
    if (name == known) return kind;
  }
  return ErrorKind::Refused;
}

const json* member(const json& error, std::string_view key) {
  if (!error.is_object()) return nullptr;
  auto found = error.find(key);
  return found == error.end() ? nullptr : &*found;
}

}  // namespace

std::string service_error_message(const json& error) {
  if (error.is_string()) return error.get<std::string>();
  const json* message = member(error, "message");
  return message != nullptr && message->is_string() ? message->get<std::string>() : std::string();
}

ErrorKind service_error_kind(const json& error) {
  // The code is the more precise of the two: "invalid_request_error" types cover many causes.
  ErrorKind by_code = named_kind(member(error, "code"));
  if (by_code != ErrorKind::Refused) return by_code;
  return named_kind(member(error, "type"));
}

ErrorKind refused_status_kind(long status, const json& error) {
  ErrorKind by_status = status_kind(status);
  return by_status != ErrorKind::Refused ? by_status : service_error_kind(error);
}

json error_member(std::string_view body) {
  if (body.empty() || json_nesting_exceeds(body)) return nullptr;
  json document = json::parse(body, nullptr, false);
  if (!document.is_object()) return nullptr;
  auto error = document.find("error");
  return error == document.end() ? json() : *error;
}

}  // namespace nw::openai
