// The bridge's decoding of a page's request, and the reply built from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/webkit/bridge_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nw::platform::BridgeRequest request = nw::platform::decode_bridge_request(text);
  // Every request is answered under its id: the reply must print for any id it yields, as an
  // answer and as a failure whose text is the request's own command name (any bytes at all).
  (void)nw::platform::encode_bridge_reply(request.id, nlohmann::json(request.error));
  (void)nw::platform::encode_bridge_reply(request.id, nw::fail(nw::ErrorKind::InvalidRequest, request.command));
  if (!request.error.empty() && request.command.size() != 0) __builtin_trap();
  return 0;
}
