#include "platform/glib/fd_range_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

G_BEGIN_DECLS
#define NW_TYPE_FD_RANGE_STREAM (nw_fd_range_stream_get_type())
G_DECLARE_FINAL_TYPE(NwFdRangeStream, nw_fd_range_stream, NW, FD_RANGE_STREAM, GInputStream)
G_END_DECLS

struct _NwFdRangeStream {
  GInputStream parent;
  int fd;
  guint64 next;  // file offset of the next byte to read
  guint64 end;   // one past the last byte
};

G_DEFINE_TYPE(NwFdRangeStream, nw_fd_range_stream, G_TYPE_INPUT_STREAM)

namespace {

gssize read_range(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = NW_FD_RANGE_STREAM(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  const guint64 wanted = std::min<guint64>(count, self->end - self->next);
  if (wanted == 0) return 0;
  ssize_t got = 0;
  do {
    got = ::pread(self->fd, buffer, wanted, static_cast<off_t>(self->next));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int code = errno;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "cannot read the file: %s", g_strerror(code));
    return -1;
  }
  // A file that shrank ends the stream early; the reader sees fewer bytes than announced.
  self->next = got == 0 ? self->end : self->next + static_cast<guint64>(got);
  return got;
}

gboolean close_range(GInputStream* stream, GCancellable*, GError**) {
  // The instance owns the descriptor; GInputStream closes the stream once, at the latest when disposed.
  auto* self = NW_FD_RANGE_STREAM(stream);
  nw::UniqueFd owned(std::exchange(self->fd, -1));
  return TRUE;
}

}  // namespace

static void nw_fd_range_stream_class_init(NwFdRangeStreamClass* klass) {
  GInputStreamClass* stream_class = G_INPUT_STREAM_CLASS(klass);
  stream_class->read_fn = read_range;
  stream_class->close_fn = close_range;
}

static void nw_fd_range_stream_init(NwFdRangeStream* self) { self->fd = -1; }

namespace nw::platform {

GInputStream* fd_range_stream_new(UniqueFd fd, uint64_t first, uint64_t length) {
  auto* self = NW_FD_RANGE_STREAM(g_object_new(NW_TYPE_FD_RANGE_STREAM, nullptr));
  self->fd = fd.release();
  self->next = first;
  self->end = first + length;
  return G_INPUT_STREAM(self);
}

}  // namespace nw::platform
