#pragma once
// Decoding of one command request sent by a page through the bridge, kept free of any
// toolkit so it can be tested and fuzzed alone. A request is the JSON text
// {"id": ..., "cmd": "name", "args": {...}}; its reply is encoded here too.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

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

// The reply to the request `id`: {id, ok: true, value} or, for a failure,
// {id, ok: false, value: text, error: {kind, message: text}}. The text stays in `value`, where
// pages and peers have always read it; `error` adds its kind ("auth", "network", ...).
// Text that is not UTF-8 is replaced, never thrown over.
std::string encode_bridge_reply(const nlohmann::json& id, Result<nlohmann::json> answer);

}  // namespace nw::platform
