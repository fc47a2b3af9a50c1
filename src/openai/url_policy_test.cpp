#include "openai/url_policy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "openai/environment.h"
#include "openai/http_status.h"

namespace {

using namespace nw::openai;

TEST(UrlPolicy, HttpsAnywherePlainHttpOnlyOnLoopback) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.openai.com/v1/chat/completions", true},
      {"https://10.0.0.1:8443/v1/chat/completions", true},
      {"http://127.0.0.1:1234/v1/chat/completions", true},
      {"http://127.45.6.7/v1/chat/completions", true},
      {"http://localhost:8080/v1/chat/completions", true},
      {"http://LocalHost/v1/chat/completions", true},
      {"http://[::1]:8080/v1/chat/completions", true},
      {"http://example.com/v1/chat/completions", false},
      {"http://128.0.0.1/v1/chat/completions", false},
      {"http://10.0.0.1/v1/chat/completions", false},
      {"http://[::2]/v1/chat/completions", false},
      {"http://localhost.example.com/v1/chat/completions", false},
      {"ftp://127.0.0.1/v1/chat/completions", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto checked = check_request_url(c.url);
    EXPECT_EQ(checked.ok(), c.allowed) << c.url << (checked.ok() ? "" : ": " + checked.error().message);
  }
  EXPECT_EQ(check_request_url("http://example.com/v1").error().message,
            "refused url (http://example.com/v1): plain http is allowed only for a loopback host (127.0.0.0/8, ::1, "
            "localhost)");
}

TEST(Environment, BaseUrlAndVisionModelComeFromTheEnvironment) {
  // No settings file: the defaults stand unless the environment names others.
  setenv("XDG_CONFIG_HOME", "/nonexistent-notewick-config", 1);
  unsetenv("OPENAI_BASE_URL");
  unsetenv("NOTEWICK_VISION_MODEL");
  EXPECT_EQ(chat_completions_url(), "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(vision_model(), "gpt-4o");
  setenv("OPENAI_BASE_URL", "", 1);
  setenv("NOTEWICK_VISION_MODEL", "", 1);
  EXPECT_EQ(chat_completions_url(), "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(vision_model(), "gpt-4o");
  setenv("OPENAI_BASE_URL", "http://127.0.0.1:9/case/x/v1/", 1);
  setenv("NOTEWICK_VISION_MODEL", "gpt-4.1", 1);
  EXPECT_EQ(chat_completions_url(), "http://127.0.0.1:9/case/x/v1/chat/completions");
  EXPECT_EQ(vision_model(), "gpt-4.1");
}

TEST(HttpStatus, DescriptionNamesStatusPhraseAndUrl) {
  EXPECT_EQ(status_error_description(401, "Unauthorized", "http://127.0.0.1:1234/v1/chat/completions"),
            "HTTP status client error (401 Unauthorized) for url (http://127.0.0.1:1234/v1/chat/completions)");
  EXPECT_EQ(status_error_description(500, "", "https://x/v1"),
            "HTTP status server error (500 Internal Server Error) for url (https://x/v1)");
  EXPECT_EQ(status_error_description(599, "", "https://x/v1"), "HTTP status server error (599) for url (https://x/v1)");
  EXPECT_EQ(status_error_description(418, "Tea\x01\xff", "https://x/v1"),
            "HTTP status client error (418 Tea?\?) for url (https://x/v1)");
}

}  // namespace
