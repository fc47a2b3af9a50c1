#include "openai/environment.h"

#include <cstdlib>

namespace nw::openai {
namespace {

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::string(fallback);
  return value;
}

}  // namespace

std::string chat_completions_url() {
  std::string url = env_or("OPENAI_BASE_URL", DEFAULT_BASE_URL);
  while (url.ends_with('/')) url.pop_back();
  return url.append(CHAT_COMPLETIONS_PATH);
}

std::string vision_model() { return env_or("NOTEWICK_VISION_MODEL", DEFAULT_VISION_MODEL); }

}  // namespace nw::openai
