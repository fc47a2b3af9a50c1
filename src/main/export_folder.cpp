#include "main/export_folder.h"

#include <glib.h>

#include <system_error>

namespace nw::main {
namespace {

bool is_folder(const std::optional<std::filesystem::path>& path) {
  std::error_code error;
  return path && path->is_absolute() && std::filesystem::is_directory(*path, error);
}

std::optional<std::filesystem::path> from_text(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace

std::optional<std::filesystem::path> export_start_folder(const FolderChoices& choices) {
  for (const auto* choice : {&choices.last, &choices.documents, &choices.home}) {
    if (is_folder(*choice)) return *choice;
  }
  return std::nullopt;
}

FolderChoices user_folder_choices(const nlohmann::json& settings_members) {
  FolderChoices choices;
  if (auto last = settings_members.find(LAST_EXPORT_FOLDER); last != settings_members.end() && last->is_string()) {
    choices.last = std::filesystem::path(last->get<std::string>());
  }
  choices.documents = from_text(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  choices.home = from_text(g_get_home_dir());
  return choices;
}

nlohmann::json remembered_export_folder(const std::filesystem::path& written) {
  return {{LAST_EXPORT_FOLDER, written.parent_path().string()}};
}

}  // namespace nw::main
