#include "platform/webkit/bridge_request.h"

#include <exception>
#include <vector>

#include "core/json_depth.h"

namespace nw::platform {

namespace {

using json = nlohmann::json;

constexpr std::string_view kMalformed = "malformed command request";

// Reads the top-level "id" member from the parser's event stream, so a text that fails
// further on still yields it. Only the id's own value is built, and only while it nests no
// deeper than the bound, so the rest of the text may nest as it likes.
class IdReader : public nlohmann::json_sax<json> {
 public:
  json id;

  bool null() override { return take(json(nullptr)); }
  bool boolean(bool value) override { return take(json(value)); }
  bool number_integer(number_integer_t value) override { return take(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return take(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return take(json(value)); }
  bool string(string_t& value) override { return take(json(value)); }
  bool binary(binary_t&) override { return take(json(nullptr)); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (building()) {
      keys_.push_back(name);
      return true;
    }
    at_id_ = depth_ == 1 && name == "id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (building()) id = nullptr;  // an id cut short is no id
    return false;
  }

 private:
  bool building() const { return !parts_.empty(); }

  // Places a finished value: into the structure being built, or as the id itself.
  void place(json value) {
    if (!building()) {
      id = std::move(value);
      return;
    }
    json& parent = parts_.back();
    if (parent.is_object()) {
      parent[keys_.back()] = std::move(value);
      keys_.pop_back();
    } else {
      parent.push_back(std::move(value));
    }
  }
  bool take(json value) {
    if (building()) {
      place(std::move(value));
    } else if (at_id_ && depth_ == 1) {
      id = std::move(value);
    }
    at_id_ = false;
    return true;
  }
  bool open(json empty) {
    if (building() || (at_id_ && depth_ == 1)) {
      // Deeper than the bound, the id is given up: null, like an id that is absent.
      if (parts_.size() >= MAX_JSON_DEPTH) return false;
      parts_.push_back(std::move(empty));
    }
    at_id_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (building()) {
      json done = std::move(parts_.back());
      parts_.pop_back();
      place(std::move(done));
    }
    return true;
  }
  size_t depth_ = 0;
  bool at_id_ = false;
  std::vector<json> parts_;        // the id's structures still open, outermost first
  std::vector<std::string> keys_;  // the member name each open object is waiting to fill
};

json read_id(std::string_view text) {
  IdReader reader;
  try {
    json::sax_parse(text, &reader);
  } catch (const std::exception&) {
    // sax_parse reports errors through parse_error; nothing else is expected here.
  }
  return reader.id;
}

BridgeRequest refused(std::string_view text) {
  BridgeRequest request;
  request.id = read_id(text);
  request.error = kMalformed;
  return request;
}

}  // namespace

BridgeRequest decode_bridge_request(std::string_view text) {
  // Text that is not JSON (a lone surrogate, a number beyond a double's range, bytes that
  // are not UTF-8) or nests too deeply is refused, but still answered under its id.
  if (json_nesting_exceeds(text)) return refused(text);
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return refused(text);
  BridgeRequest request;
  // The id comes back as it came, whatever its type: the caller matches its answer by it.
  if (auto id = parsed.find("id"); id != parsed.end()) request.id = std::move(*id);
  auto command = parsed.find("cmd");
  if (command == parsed.end() || !command->is_string()) {
    request.error = kMalformed;
    return request;
  }
  request.command = command->get<std::string>();
  if (auto args = parsed.find("args"); args != parsed.end()) request.args = std::move(*args);
  return request;
}

std::string encode_bridge_reply(const nlohmann::json& id, Result<nlohmann::json> answer) {
  nlohmann::json reply{{"id", id}, {"ok", answer.ok()}};
  if (answer) {
    reply["value"] = std::move(answer).value();
  } else {
    const Error& error = answer.error();
    reply["value"] = error.message;
    reply["error"] = {{"kind", error_kind_name(error.kind)}, {"message", error.message}};
  }
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace nw::platform
