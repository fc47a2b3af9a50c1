#include "main/dispatcher.h"

#include <exception>
#include <memory>
#include <utility>

#include "platform/main_thread.h"

namespace nw::main {

namespace {

const nlohmann::json kEmptyObject = nlohmann::json::object();

const Command* find_command(std::span<const Command> table, std::string_view name) {
  for (const Command& command : table) {
    if (command.name.size() == name.size() && command.name == name) return &command;
  }
  return nullptr;
}

// Runs the work and turns any escaping exception into an error reply.
Reply run_guarded(const Work& work) {
  try {
    Result<nlohmann::json> result = work();
    if (result) return Reply{true, std::move(result).value()};
    return Reply{false, result.error().message, result.error().kind};
  } catch (const std::exception& error) {
    return Reply{false, std::string("internal error: ") + error.what()};
  } catch (...) {
    return Reply{false, "internal error"};
  }
}

Result<Work> bind_guarded(const Command& command, const ArgReader& reader, platform::AppHandle app) {
  try {
    return command.bind(reader, app);
  } catch (const std::exception& error) {
    return fail(std::string("internal error: ") + error.what());
  } catch (...) {
    return fail("internal error");
  }
}

}  // namespace

Result<const nlohmann::json*> ArgReader::member(std::string_view key) const {
  auto found = args_.is_object() ? args_.find(key) : args_.end();
  if (!args_.is_object() || found == args_.end()) {
    return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  return &*found;
}

const nlohmann::json* ArgReader::optional_member(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto found = args_.find(key);
  return found == args_.end() ? nullptr : &*found;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  auto value = member(key);
  if (!value) return value.error();
  try {
    return (*value)->get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return invalid(key, error.what());
  }
}

Error ArgReader::invalid(std::string_view key, std::string_view reason) const {
  return fail(ErrorKind::InvalidRequest, "invalid args `" + std::string(key) + "` for command `" +
                                             std::string(command_) + "`: " + std::string(reason));
}

void dispatch(std::span<const Command> table, platform::AppHandle app, std::string_view name,
              const nlohmann::json& args, ReplySink reply) {
  const Command* command = find_command(table, name);
  if (!command) {
    reply(Reply{false, "command " + std::string(name) + " not found", ErrorKind::InvalidRequest});
    return;
  }
  const ArgReader reader(command->name, args.is_object() ? args : kEmptyObject);
  Result<Work> work = bind_guarded(*command, reader, app);
  if (!work) {
    reply(Reply{false, work.error().message, work.error().kind});
    return;
  }
  if (command->kind == Kind::Sync) {
    reply(run_guarded(*work));
    return;
  }
  platform::run_on_worker(command->pool, [work = std::move(work).value(), reply = std::move(reply)]() mutable {
    auto answer = std::make_shared<Reply>(run_guarded(work));
    platform::post_to_main([answer, reply = std::move(reply)] { reply(std::move(*answer)); });
  });
}

}  // namespace nw::main
