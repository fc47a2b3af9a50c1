#include "openai/local_services.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "openai/list_models.h"

namespace nw::openai {
namespace {

using nlohmann::json;

// A server on this machine answers its list at once; one that keeps quiet this long is not one.
constexpr std::chrono::milliseconds kProbeStallLimit{1'500};

std::optional<uint16_t> port_number(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::string base_url_of(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }

}  // namespace

std::vector<LocalPort> parse_local_service_ports(std::string_view text) {
  std::vector<LocalPort> ports;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view entry = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    size_t equals = entry.find('=');
    std::string_view name = equals == std::string_view::npos ? std::string_view{} : entry.substr(0, equals);
    auto port = port_number(equals == std::string_view::npos ? entry : entry.substr(equals + 1));
    if (!port) continue;
    ports.push_back({name.empty() ? "Service on port " + std::to_string(*port) : std::string(name), *port});
  }
  return ports;
}

std::vector<LocalPort> local_service_ports() {
  if (const char* chosen = std::getenv("NOTEWICK_LOCAL_SERVICE_PORTS")) return parse_local_service_ports(chosen);
  return {{"Ollama", 11434}, {"LM Studio", 1234}, {"llama.cpp server or LocalAI", 8080}, {"vLLM", 8000}};
}

json find_local_services(const std::vector<LocalPort>& ports) {
  std::vector<std::optional<json>> found(ports.size());
  {
    std::vector<std::jthread> probes;
    probes.reserve(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
      probes.emplace_back([&found, &ports, i] {
        std::string base_url = base_url_of(ports[i].port);
        auto models = list_models_within(base_url, "", kProbeStallLimit);
        if (models) found[i] = json{{"name", ports[i].name}, {"baseUrl", base_url}, {"models", *models}};
      });
    }
  }
  json services = json::array();
  for (auto& service : found) {
    if (service) services.push_back(std::move(*service));
  }
  return services;
}

}  // namespace nw::openai
