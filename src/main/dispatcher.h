#pragma once
// The command dispatcher: matches a page's request to the command table, takes its
// arguments in table order and runs the command on the main thread or a worker.
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"
#include "platform/main_thread.h"

namespace nw::main {

// Takes named arguments out of a request, in the order the command asks for them.
class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  // The member `key`, which must be present; the error is the dispatcher's full text.
  Result<const nlohmann::json*> member(std::string_view key) const;
  // The member `key`, or null when the request has none.
  const nlohmann::json* optional_member(std::string_view key) const;
  // A text argument: a JSON string, passed on unchanged.
  Result<std::string> text(std::string_view key) const;
  // The error text for `key` with a decoder's `reason`.
  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  std::string_view command_;
  const nlohmann::json& args_;
};

using Work = std::function<Result<nlohmann::json>()>;

enum class Kind { Sync, Async };

struct Command {
  std::string_view name;
  Kind kind;
  // Decodes the arguments and returns the bound work, or the argument error.
  std::function<Result<Work>(const ArgReader& args, platform::AppHandle app)> bind;
  // Where an Async command's work runs.
  platform::Pool pool = platform::Pool::Files;
};

struct Reply {
  bool ok = true;
  nlohmann::json value;               // the answer, or the failure's text
  ErrorKind kind = ErrorKind::Other;  // a failure's kind
};

using ReplySink = std::function<void(Reply)>;

// Answers one request exactly once through `reply`, always on the main thread.
void dispatch(std::span<const Command> table, platform::AppHandle app, std::string_view name,
              const nlohmann::json& args, ReplySink reply);

}  // namespace nw::main
