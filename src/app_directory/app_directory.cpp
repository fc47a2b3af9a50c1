#include "app_directory/app_directory.h"

namespace nw::app_directory {

std::optional<std::filesystem::path> get_app_directory(std::optional<std::string_view>) { return std::nullopt; }

Result<std::optional<std::vector<std::string>>> list_images_in_directory_sorted(std::optional<std::string_view>) {
  return std::optional<std::vector<std::string>>{};
}

}  // namespace nw::app_directory
