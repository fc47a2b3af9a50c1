#pragma once
// Which chat-completion service to use: its address, the vision model and the size the
// screenshot is sent at. Precedence: environment variable, then the settings file, then the default.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace nw::settings {

// OpenAI's public API address, up to and including "/v1".
inline constexpr std::string_view DEFAULT_BASE_URL = "https://api.openai.com/v1";
inline constexpr std::string_view DEFAULT_VISION_MODEL = "gpt-4o";
inline constexpr int DEFAULT_IMAGE_SIZE = 2048;
// The most tokens a generation may write ("Output limit"), with each continuation of an answer cut
// at it; image_to_notes keeps its own 3000. Small local models on a small
// machine write a few tokens a second, so a user may lower it (or raise it for long pages).
inline constexpr int DEFAULT_MAX_OUTPUT_TOKENS = 16384;
inline constexpr int MIN_MAX_OUTPUT_TOKENS = 16;
inline constexpr int MAX_MAX_OUTPUT_TOKENS = 32768;
// Variants beyond the first may each ask another model ("Models for variants"): the model, then
// these, in turn. Four variants at most, so three more models.
inline constexpr size_t MAX_VARIANT_MODELS = 3;
inline constexpr const char* BASE_URL_VARIABLE = "OPENAI_BASE_URL";
inline constexpr const char* MODEL_VARIABLE = "NOTEWICK_VISION_MODEL";

struct ServiceSettings {
  std::string base_url;  // trailing slashes dropped
  std::string model;
  std::vector<std::string> variant_models;            // more models for variants 2..4; empty: the model alone
  int image_size = DEFAULT_IMAGE_SIZE;                // 512 or 2048: the longer side of the picture sent
  int max_output_tokens = DEFAULT_MAX_OUTPUT_TOKENS;  // the cap on each generation's answer
  bool base_url_from_environment = false;
  bool model_from_environment = false;
};

// Whether `size` is one of the image sizes offered.
bool is_image_size(int size);

// The effective settings from the environment and the given members of the settings file
// (members of the wrong type or value count as absent).
ServiceSettings effective_service_settings(const nlohmann::json& file_members);

// The effective settings, reading the file without side effects.
ServiceSettings current_service_settings();

// The `load_service_settings` command: the effective settings as
// {"baseUrl","model","variantModels","imageSize","maxOutputTokens","fromEnvironment":{"baseUrl","model"},
// "notice"}.
Result<nlohmann::json> load_service_settings();

// The `store_service_settings` command: checks and stores any of baseUrl, model, variantModels (a
// list of up to MAX_VARIANT_MODELS names; empty removes them), imageSize, maxOutputTokens.
Result<nlohmann::json> store_service_settings(const nlohmann::json& settings);

}  // namespace nw::settings
