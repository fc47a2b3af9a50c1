#include "openai/list_models.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/json_depth.h"
#include "openai/authorization.h"
#include "openai/environment.h"
#include "openai/http_post.h"
#include "openai/redact.h"

namespace nw::openai {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "Failed to list the models. Error: ";
constexpr size_t kRefusedBodyLimit = 64 * 1024;
// A list is small and quick; a service silent for this long is not going to answer.
constexpr std::chrono::milliseconds kStallLimit{30'000};

Result<json> model_ids(std::string_view body) {
  if (json_nesting_exceeds(body)) return fail("the model list is nested too deeply");
  json document = json::parse(body, nullptr, false);
  const json* data = nullptr;
  if (document.is_object()) {
    auto found = document.find("data");
    if (found != document.end()) data = &*found;
  }
  if (data == nullptr || !data->is_array()) return fail("the service's answer is not a model list");
  std::vector<std::string> ids;
  for (const json& model : *data) {
    if (!model.is_object()) continue;
    auto id = model.find("id");
    if (id != model.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return json(ids);
}

Result<json> fetch_models(const std::string& base_url, const std::string& api_key,
                          std::chrono::milliseconds stall_limit) {
  std::string authorization;
  if (!api_key.empty()) {
    auto header = authorization_header(api_key);
    if (!header) return header.error();
    authorization = std::move(*header);
  }
  std::string url = base_url;
  while (url.ends_with('/')) url.pop_back();
  url.append(MODELS_PATH);
  TransferControl control;
  control.stall_limit = stall_limit;
  control.refused_body_limit = kRefusedBodyLimit;
  auto reply = send_request({url, HttpMethod::Get, authorization, api_key, {}}, control);
  if (!reply) return reply.error();
  return model_ids(reply->body);
}

}  // namespace

Result<json> list_models(const std::string& base_url, const std::string& api_key) {
  return list_models_within(base_url, api_key, kStallLimit);
}

Result<json> list_models_within(const std::string& base_url, const std::string& api_key,
                                std::chrono::milliseconds stall_limit) {
  auto models = fetch_models(base_url, api_key, stall_limit);
  if (models) return models;
  return with_message(redact_secret(std::string(kPrefix) + models.error().message, api_key), models.error());
}

}  // namespace nw::openai
