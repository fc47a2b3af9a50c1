#include "main/autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "core/app_config.h"

namespace nw::main {

namespace {

// One Exec argument: double-quoted with ", `, $ and \ escaped, then every \ escaped once more
// because the value itself is a desktop-entry string.
std::string exec_argument(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::filesystem::path autostart_file() {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (std::string(config::IDENTIFIER) + ".desktop");
}

bool start_at_login() { return g_file_test(autostart_file().c_str(), G_FILE_TEST_IS_REGULAR); }

std::string autostart_entry(const std::filesystem::path& program) {
  const std::string id(config::IDENTIFIER);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(config::PRODUCT_NAME) +
         "\n"
         "Comment=Turn screenshots of user interfaces into HTML\n"
         "Exec=" +
         exec_argument(program.string()) +
         "\n"
         "Icon=" +
         id +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<void> set_start_at_login(bool enabled, const std::filesystem::path& program) {
  const std::filesystem::path file = autostart_file();
  if (!enabled) {
    if (g_remove(file.c_str()) != 0 && errno != ENOENT)
      return fail("cannot remove " + file.string() + ": " + std::strerror(errno));
    return {};
  }
  if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0)
    return fail("cannot create the folder " + file.parent_path().string());
  const std::string text = autostart_entry(program);
  g_autoptr(GError) error = nullptr;
  if (!g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error))
    return fail("cannot write " + file.string() + ": " + error->message);
  return {};
}

std::filesystem::path running_program() {
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  return self ? std::filesystem::path(self) : std::filesystem::path("notewick");
}

}  // namespace nw::main
