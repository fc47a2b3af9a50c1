#include "utils/file/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/owned.h"

namespace nw::file {
namespace {

std::string size_text(size_t bytes) {
  if (bytes >= (size_t(1) << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Error refuse(ReadFault why, std::string message, ReadFault* fault) {
  if (fault != nullptr) *fault = why;
  return fail(ErrorKind::Io, std::move(message));
}

// Reads until end of file, but never more than `max_bytes`: one byte past it is a refusal.
Result<std::string> read_bounded(int fd, size_t expected, size_t max_bytes, ReadFault* fault) {
  // Read straight into the result; one spare byte shows end of file without a regrowth.
  std::string content(expected + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > max_bytes)
        return refuse(ReadFault::TooLarge, "the file is larger than " + size_text(max_bytes), fault);
      content.resize(std::min(content.size() * 2, max_bytes + 1));
    }
    ssize_t count = read(fd, content.data() + filled, content.size() - filled);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return refuse(ReadFault::Unreadable, os_error_text(errno), fault);
    }
    filled += static_cast<size_t>(count);
  }
  if (filled > max_bytes) return refuse(ReadFault::TooLarge, "the file is larger than " + size_text(max_bytes), fault);
  content.resize(filled);
  return content;
}

}  // namespace

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> read_whole_file(std::string_view path, size_t max_bytes, ReadFault* fault) {
  if (fault != nullptr) *fault = ReadFault::None;
  // A NUL would silently cut the path short at the system call.
  if (path.find('\0') != std::string_view::npos) {
    return refuse(ReadFault::Unreadable, "file name contained an unexpected NUL byte", fault);
  }
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, forever.
  UniqueFd file(open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) return refuse(ReadFault::Unreadable, os_error_text(errno), fault);
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return refuse(ReadFault::Unreadable, os_error_text(errno), fault);
  // A folder is what the read already reported; only what cannot be read safely is refused here.
  if (S_ISDIR(info.st_mode)) return refuse(ReadFault::Unreadable, os_error_text(EISDIR), fault);
  if (!S_ISREG(info.st_mode)) return refuse(ReadFault::NotRegularFile, "it is not a regular file", fault);
  const auto size = static_cast<uint64_t>(info.st_size > 0 ? info.st_size : 0);
  if (size > max_bytes) return refuse(ReadFault::TooLarge, "the file is larger than " + size_text(max_bytes), fault);
  return read_bounded(file.get(), static_cast<size_t>(size), max_bytes, fault);
}

}  // namespace nw::file
