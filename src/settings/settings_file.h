#pragma once
// The user's settings file: one JSON object in
// $XDG_CONFIG_HOME/io.notewick.Notewick/settings.json (~/.config/... when unset).
// Any part of the back end may keep members in it; each writer changes only its own members.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.h"

namespace nw::settings {

// Nothing when neither XDG_CONFIG_HOME nor HOME is known.
std::optional<std::filesystem::path> settings_path();

struct SettingsDocument {
  nlohmann::json members = nlohmann::json::object();
  // Set when the file could not be used; the text says what happened, for the user.
  std::optional<std::string> notice;
};

// The file's members. A missing file gives an empty object. A damaged file (not a JSON object)
// is moved aside as settings.json.bad and gives an empty object and a notice; an unreadable one
// gives an empty object and a notice and is left where it is.
SettingsDocument load_settings();

// The file's members without touching the disk's state: a missing, damaged or unreadable file
// gives an empty object. For readers that cannot show a notice.
nlohmann::json peek_settings();

// Sets the top-level members of `changes` (an object) in the file, keeping every other member,
// and writes it atomically. A damaged file is moved aside first; an unreadable one is never
// replaced (the write fails instead).
Result<void> update_settings(const nlohmann::json& changes);

}  // namespace nw::settings
