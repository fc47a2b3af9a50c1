#pragma once
// Decoding of one command request sent by a page through the bridge, kept free of any
// toolkit so it can be tested and fuzzed alone. A request is the JSON text
// {"id": ..., "cmd": "name", "args": {...}}.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nw::platform {

struct BridgeRequest {
  // The request's id, which every reply carries; found even in a request that cannot be
  // decoded whole, as long as it precedes the fault (the page writes it first). Null when absent.
  nlohmann::json id;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  // Non-empty when the request cannot be run: the error text to answer with.
  std::string error;
};

// Never throws and never recurses over the text's nesting: nesting is bounded before the
// JSON library (which copies and frees values recursively) builds anything.
BridgeRequest decode_bridge_request(std::string_view text);

}  // namespace nw::platform
