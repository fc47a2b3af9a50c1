#include "utils/file/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/owned.h"

namespace nw::file {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> read_whole_file(std::string_view path) {
  // A NUL would silently cut the path short at the system call.
  if (path.find('\0') != std::string_view::npos) return fail("file name contained an unexpected NUL byte");
  UniqueFd file(open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return fail(os_error_text(errno));
  const int fd = file.get();

  struct stat info {};
  size_t expected = (fstat(fd, &info) == 0 && info.st_size > 0) ? static_cast<size_t>(info.st_size) : 0;
  // Read straight into the result; one spare byte shows end of file without a regrowth.
  std::string content(expected + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() * 2);
    ssize_t count = read(fd, content.data() + filled, content.size() - filled);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    filled += static_cast<size_t>(count);
  }
  content.resize(filled);
  return content;
}

}  // namespace nw::file
