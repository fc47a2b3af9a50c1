#include "utils/file/atomic_write.h"

#include <glib.h>

#include <system_error>

namespace nw::file {

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content, int mode) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    return fail(ErrorKind::Io, "cannot create the folder " + path.parent_path().string() + ": " + error.message());
  g_autoptr(GError) g_error = nullptr;
  // CONSISTENT: temporary file, fsync, rename over the old one.
  if (!g_file_set_contents_full(path.c_str(), content.data(), static_cast<gssize>(content.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, mode, &g_error)) {
    return fail(ErrorKind::Io, g_error->message);
  }
  return {};
}

}  // namespace nw::file
