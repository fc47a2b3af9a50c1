// The bridge's decoding of a page's request, and the reply built from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/webkit/bridge_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nw::platform::BridgeRequest request = nw::platform::decode_bridge_request(text);
  // Every request is answered under its id: the reply must print for any id it yields.
  nlohmann::json reply{{"id", request.id}, {"ok", request.error.empty()}, {"value", request.error}};
  (void)reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!request.error.empty() && request.command.size() != 0) __builtin_trap();
  return 0;
}
