#include "settings/service_settings.h"

#include <algorithm>
#include <cstdlib>

#include "openai/url_policy.h"
#include "settings/settings_file.h"

namespace nw::settings {
namespace {

using nlohmann::json;

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

std::optional<std::string> text_member(const json& members, const char* name) {
  auto found = members.find(name);
  if (found == members.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::string without_trailing_slashes(std::string url) {
  while (url.ends_with('/')) url.pop_back();
  return url;
}

Result<json> checked_base_url(const json& value) {
  if (!value.is_string()) return fail("The service address must be a text");
  std::string url = without_trailing_slashes(value.get<std::string>());
  if (url.empty()) return fail("The service address is empty");
  if (auto allowed = openai::check_request_url(url); !allowed) {
    return with_context("The service address cannot be used: ", allowed.error());
  }
  return json(url);
}

bool is_model_name(const json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

Result<json> checked_model(const json& value) {
  if (!is_model_name(value)) return fail("The model must be a name");
  return value;
}

Result<json> checked_variant_models(const json& value) {
  if (!value.is_array() || value.size() > MAX_VARIANT_MODELS ||
      !std::all_of(value.begin(), value.end(), is_model_name)) {
    return fail("The models for variants must be a list of up to " + std::to_string(MAX_VARIANT_MODELS) + " names");
  }
  return value;
}

// The stored list as far as it is usable: names only, at most MAX_VARIANT_MODELS of them.
std::vector<std::string> variant_models_member(const json& members) {
  std::vector<std::string> models;
  auto found = members.find("variantModels");
  if (found == members.end() || !found->is_array()) return models;
  for (const json& name : *found) {
    if (is_model_name(name) && models.size() < MAX_VARIANT_MODELS) models.push_back(name.get<std::string>());
  }
  return models;
}

Result<json> checked_image_size(const json& value) {
  if (!value.is_number_integer() || !is_image_size(value.get<int>())) return fail("The image size must be 512 or 2048");
  return value;
}

bool is_output_cap(const json& value) {
  return value.is_number_integer() && value.get<int64_t>() >= MIN_MAX_OUTPUT_TOKENS &&
         value.get<int64_t>() <= MAX_MAX_OUTPUT_TOKENS;
}

Result<json> checked_output_cap(const json& value) {
  if (!is_output_cap(value)) {
    return fail("The output cap must be a whole number of tokens from " + std::to_string(MIN_MAX_OUTPUT_TOKENS) +
                " to " + std::to_string(MAX_MAX_OUTPUT_TOKENS));
  }
  return value;
}

}  // namespace

bool is_image_size(int size) { return size == 512 || size == 2048; }

ServiceSettings effective_service_settings(const json& file_members) {
  const json& members = file_members.is_object() ? file_members : json::object();
  ServiceSettings settings;
  auto env_url = environment_value(BASE_URL_VARIABLE);
  settings.base_url_from_environment = env_url.has_value();
  settings.base_url = without_trailing_slashes(
      env_url.value_or(text_member(members, "baseUrl").value_or(std::string(DEFAULT_BASE_URL))));
  auto env_model = environment_value(MODEL_VARIABLE);
  settings.model_from_environment = env_model.has_value();
  settings.model = env_model.value_or(text_member(members, "model").value_or(std::string(DEFAULT_VISION_MODEL)));
  settings.variant_models = variant_models_member(members);
  auto size = members.find("imageSize");
  if (size != members.end() && size->is_number_integer() && is_image_size(size->get<int>())) {
    settings.image_size = size->get<int>();
  }
  if (auto cap = members.find("maxOutputTokens"); cap != members.end() && is_output_cap(*cap)) {
    settings.max_output_tokens = cap->get<int>();
  }
  return settings;
}

ServiceSettings current_service_settings() { return effective_service_settings(peek_settings()); }

Result<json> load_service_settings() {
  SettingsDocument document = load_settings();
  ServiceSettings settings = effective_service_settings(document.members);
  return json{
      {"baseUrl", settings.base_url},
      {"model", settings.model},
      {"variantModels", settings.variant_models},
      {"imageSize", settings.image_size},
      {"maxOutputTokens", settings.max_output_tokens},
      {"fromEnvironment",
       {{"baseUrl", settings.base_url_from_environment}, {"model", settings.model_from_environment}}},
      {"notice", document.notice ? json(*document.notice) : json(nullptr)},
  };
}

Result<json> store_service_settings(const json& settings) {
  if (!settings.is_object()) return fail("The settings to store must be an object");
  using Check = Result<json> (*)(const json&);
  const std::pair<const char*, Check> members[] = {{"baseUrl", checked_base_url},
                                                   {"model", checked_model},
                                                   {"variantModels", checked_variant_models},
                                                   {"imageSize", checked_image_size},
                                                   {"maxOutputTokens", checked_output_cap}};
  json changes = json::object();
  for (const auto& [name, check] : members) {
    auto found = settings.find(name);
    if (found == settings.end()) continue;
    auto value = check(*found);
    if (!value) return value.error();
    changes[name] = std::move(*value);
  }
  if (auto updated = update_settings(changes); !updated) return updated.error();
  return json(nullptr);
}

}  // namespace nw::settings
