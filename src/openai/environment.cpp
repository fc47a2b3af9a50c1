#include "openai/environment.h"

namespace nw::openai {

std::string chat_completions_url() {
  return settings::current_service_settings().base_url.append(CHAT_COMPLETIONS_PATH);
}

std::string vision_model() { return settings::current_service_settings().model; }

}  // namespace nw::openai
