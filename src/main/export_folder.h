#pragma once
// Where the export's save dialog starts: the folder the last export went to, else the user's
// documents folder, else the home folder (never the program's working folder).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace nw::main {

inline constexpr const char* LAST_EXPORT_FOLDER = "lastExportFolder";

struct FolderChoices {
  std::optional<std::filesystem::path> last;       // from the settings, may be gone meanwhile
  std::optional<std::filesystem::path> documents;  // XDG_DOCUMENTS_DIR, when the desktop names one
  std::optional<std::filesystem::path> home;
};

// The first of the choices that is an existing folder; nothing when none is.
std::optional<std::filesystem::path> export_start_folder(const FolderChoices& choices);

// The choices of this user: the settings' member, GLib's documents and home folders.
FolderChoices user_folder_choices(const nlohmann::json& settings_members);

// The settings' change that remembers where `written` (a page, or a project's folder) went.
nlohmann::json remembered_export_folder(const std::filesystem::path& written);

}  // namespace nw::main
