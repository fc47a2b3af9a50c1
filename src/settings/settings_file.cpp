#include "settings/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "core/app_config.h"
#include "utils/file/atomic_write.h"
#include "utils/file/read_file.h"

namespace nw::settings {
namespace {

constexpr const char* kFileName = "settings.json";
constexpr const char* kDamagedSuffix = ".bad";
// Far above any real settings file; a larger one is treated as damaged rather than read whole.
constexpr size_t kMaxFileBytes = 1 << 20;

// Writers read, change and write back: one at a time, so no change is lost.
std::mutex g_file_mutex;

enum class FileState { Missing, Good, Damaged, Unreadable };

struct ReadOutcome {
  FileState state = FileState::Missing;
  nlohmann::json members = nlohmann::json::object();
  std::string reason;  // for Unreadable
};

ReadOutcome read_settings_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
  file::ReadFault fault = file::ReadFault::None;
  auto text = file::read_whole_file(path.string(), kMaxFileBytes, &fault);
  // A FIFO, a device or a file far too large is no settings file: kept aside like a damaged one.
  if (fault == file::ReadFault::NotRegularFile || fault == file::ReadFault::TooLarge) {
    return {FileState::Damaged, nlohmann::json::object(), {}};
  }
  if (!text) return {FileState::Unreadable, nlohmann::json::object(), text.error().message};
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return {FileState::Damaged, nlohmann::json::object(), {}};
  return {FileState::Good, std::move(parsed), {}};
}

std::string keep_damaged_file_aside(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += kDamagedSuffix;
  std::error_code error;
  std::filesystem::rename(path, aside, error);
  if (error) {
    return "The settings file was damaged and could not be moved aside (" + error.message() +
           "); the defaults are used.";
  }
  return "The settings file was damaged; it was kept as " + aside.filename().string() + " and the defaults are used.";
}

std::string unreadable_notice(const std::string& reason) {
  return "The settings file could not be read (" + reason + "); the defaults are used.";
}

}  // namespace

std::optional<std::filesystem::path> settings_path() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / std::string(config::IDENTIFIER) / kFileName;
}

SettingsDocument load_settings() {
  auto path = settings_path();
  if (!path) return {};
  std::lock_guard lock(g_file_mutex);
  ReadOutcome outcome = read_settings_file(*path);
  switch (outcome.state) {
    case FileState::Missing:
    case FileState::Good:
      return {std::move(outcome.members), std::nullopt};
    case FileState::Damaged:
      return {nlohmann::json::object(), keep_damaged_file_aside(*path)};
    case FileState::Unreadable:
      break;
  }
  return {nlohmann::json::object(), unreadable_notice(outcome.reason)};
}

nlohmann::json peek_settings() {
  auto path = settings_path();
  if (!path) return nlohmann::json::object();
  std::lock_guard lock(g_file_mutex);
  return read_settings_file(*path).members;
}

Result<void> update_settings(const nlohmann::json& changes) {
  if (!changes.is_object()) return fail("the settings to store must be a JSON object");
  auto path = settings_path();
  if (!path) return fail("The settings could not be saved: no home folder is known");
  std::lock_guard lock(g_file_mutex);
  ReadOutcome outcome = read_settings_file(*path);
  if (outcome.state == FileState::Unreadable) {
    return fail("The settings could not be saved: the settings file could not be read (" + outcome.reason + ")");
  }
  if (outcome.state == FileState::Damaged) keep_damaged_file_aside(*path);
  for (const auto& [name, value] : changes.items()) outcome.members[name] = value;
  std::string text = outcome.members.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (auto written = file::write_file_atomically(*path, text); !written) {
    return with_context("The settings could not be saved: ", written.error());
  }
  return {};
}

}  // namespace nw::settings
