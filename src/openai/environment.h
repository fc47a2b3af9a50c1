#pragma once
// The service address and vision model every request uses: the environment
// (OPENAI_BASE_URL, NOTEWICK_VISION_MODEL), then the settings file, then the defaults.
#include <string>
#include <string_view>

#include "settings/service_settings.h"

namespace nw::openai {

inline constexpr std::string_view CHAT_COMPLETIONS_PATH = "/chat/completions";
inline constexpr std::string_view MODELS_PATH = "/models";

// The effective base address, trailing slashes dropped, followed by "/chat/completions".
// Not checked here: see check_request_url.
std::string chat_completions_url();

// The effective vision model ("gpt-4o" unless set).
std::string vision_model();

}  // namespace nw::openai
