#pragma once
// Model servers on this machine, found by asking the usual ports for their model lists.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace nw::openai {

struct LocalPort {
  std::string name;  // what usually listens there, for the settings' choice
  uint16_t port = 0;
};

// Ollama, LM Studio, llama.cpp's server, vLLM and LocalAI on their usual ports; the environment's
// NOTEWICK_LOCAL_SERVICE_PORTS ("name=port,port,...") replaces them (tests use ports of their own).
std::vector<LocalPort> local_service_ports();

// Parses NOTEWICK_LOCAL_SERVICE_PORTS' form; entries that are not a port 1..65535 are skipped.
std::vector<LocalPort> parse_local_service_ports(std::string_view text);

// The `find_local_services` command: [{name, baseUrl, models}] for every port that answered its
// model list within a short bound (asked together, so the whole search takes about one bound).
nlohmann::json find_local_services(const std::vector<LocalPort>& ports);

}  // namespace nw::openai
