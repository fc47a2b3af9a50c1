#include "openai/local_services.h"

#include <gtest/gtest.h>

namespace {

using nw::openai::parse_local_service_ports;

TEST(LocalServicePorts, NamedAndBarePortsKeptBadEntriesSkipped) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, uint16_t>> ports;
  };
  const Case cases[] = {
      {"Ollama=11434,18123", {{"Ollama", 11434}, {"Service on port 18123", 18123}}},
      {"", {}},
      {"0,65536,x=,=99,12ab,,-5", {{"Service on port 99", 99}}},
      {"Fake=65535", {{"Fake", 65535}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, uint16_t>> got;
    for (const auto& port : parse_local_service_ports(c.text)) got.emplace_back(port.name, port.port);
    EXPECT_EQ(got, c.ports) << c.text;
  }
}

}  // namespace
