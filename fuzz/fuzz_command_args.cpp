// The argument decoding of every command in the table: a request's `args`, as the bridge
// decodes them, bound by each command in turn. Binding decodes and checks arguments only;
// the work it returns is not run. A throw or a crash here is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/commands.h"
#include "platform/webkit/bridge_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      R"({"id":1,"cmd":"fuzz","args":)" + std::string(reinterpret_cast<const char*>(data), size) + "}";
  nw::platform::BridgeRequest request = nw::platform::decode_bridge_request(text);
  if (!request.error.empty()) return 0;
  static const nlohmann::json kEmpty = nlohmann::json::object();
  for (const nw::main::Command& command : nw::main::command_table()) {
    const nw::main::ArgReader reader(command.name, request.args.is_object() ? request.args : kEmpty);
    auto work = command.bind(reader, nw::platform::AppHandle{});
    if (!work) (void)nlohmann::json(work.error().message).dump();  // error texts must be valid UTF-8
  }
  return 0;
}
