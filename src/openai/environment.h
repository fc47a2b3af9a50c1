#pragma once
// Settings that users of compatible services (and the tests) give through the environment.
#include <string>
#include <string_view>

namespace nw::openai {

// OpenAI's public API address, up to and including "/v1".
inline constexpr std::string_view DEFAULT_BASE_URL = "https://api.openai.com/v1";
inline constexpr std::string_view CHAT_COMPLETIONS_PATH = "/chat/completions";
inline constexpr std::string_view DEFAULT_VISION_MODEL = "gpt-4-vision-preview";

// OPENAI_BASE_URL (or the default when unset or empty), trailing slashes dropped,
// followed by "/chat/completions". Not checked here: see check_request_url.
std::string chat_completions_url();

// NOTEWICK_VISION_MODEL when set and not empty, else "gpt-4-vision-preview".
std::string vision_model();

}  // namespace nw::openai
