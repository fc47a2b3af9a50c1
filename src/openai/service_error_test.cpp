#include "openai/service_error.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using nw::ErrorKind;
using nw::openai::refused_status_kind;

TEST(ServiceError, TheStatusDecidesAndOtherwiseTheErrorsCodeThenItsType) {
  struct Case {
    long status;
    json error;
    ErrorKind kind;
  };
  const Case cases[] = {
      {401, nullptr, ErrorKind::Auth},
      {403, {{"code", "model_not_found"}}, ErrorKind::Auth},
      {404, nullptr, ErrorKind::NotFound},
      {429, nullptr, ErrorKind::RateLimit},
      {500, nullptr, ErrorKind::Refused},
      // A 400 from servers that say why only in the body.
      {400, {{"code", "invalid_api_key"}, {"type", "invalid_request_error"}}, ErrorKind::Auth},
      {400, {{"code", "model_not_found"}}, ErrorKind::NotFound},
      {400, {{"code", "unsupported_parameter"}, {"type", "invalid_request_error"}}, ErrorKind::Refused},
      {400, {{"type", "insufficient_quota"}}, ErrorKind::RateLimit},
      {400, {{"code", "401"}}, ErrorKind::Auth},
      {400, {{"code", 429}}, ErrorKind::RateLimit},
      {400, {{"code", "4011"}}, ErrorKind::Refused},
      {400, {{"code", nullptr}, {"type", "authentication_error"}}, ErrorKind::Auth},
      {400, "invalid_api_key", ErrorKind::Refused},  // a bare text is a message, not a code
      {400, json::array({"invalid_api_key"}), ErrorKind::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nw::error_kind_name(refused_status_kind(c.status, c.error)), nw::error_kind_name(c.kind))
        << c.status << " " << c.error;
  }
}

TEST(ServiceError, TheErrorMemberAndItsMessageAreReadFromAnyBody) {
  EXPECT_EQ(nw::openai::error_member(R"({"error":{"message":"no","code":401}})")["code"], 401);
  EXPECT_TRUE(nw::openai::error_member("<html>").is_null());
  EXPECT_TRUE(nw::openai::error_member(R"({"choices":[]})").is_null());
  EXPECT_TRUE(nw::openai::error_member(std::string(10000, '[')).is_null());
  EXPECT_EQ(nw::openai::service_error_message(json{{"message", "no"}}), "no");
  EXPECT_EQ(nw::openai::service_error_message("plain"), "plain");
  EXPECT_EQ(nw::openai::service_error_message(json{{"message", 3}}), "");
}

}  // namespace
