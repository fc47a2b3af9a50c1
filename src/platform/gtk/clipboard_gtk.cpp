/*
 * Puts text and pictures on the desktop clipboard and reads pictures back. Each write runs as one
 * step on the main thread and returns its result. A read is a chain of callbacks: the posted step
 * asks for the clipboard's targets, on_targets chooses the next request, and on_image or on_uris
 * answers it. A heap-allocated promise travels along the chain as user data while the calling
 * thread waits on its future.
 */
#include <gtk/gtk.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/main_thread.h"

namespace nw::platform {

Result<void> copy_to_clipboard(AppHandle, std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return fail("The text to copy is not valid UTF-8");
  }
  // The lambda can hold `copy` by reference because run_on_main hands back its result, so this
  // frame is still alive while it runs.
  std::string copy(text);
  return run_on_main<Result<void>>([&copy]() -> Result<void> {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) return fail("No clipboard is available");
    gtk_clipboard_set_text(clipboard, copy.data(), static_cast<gint>(copy.size()));
    // Hand the text to a clipboard manager, where there is one, so it outlives the app.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return {};
  });
}

namespace {

// The limit itself is allowed: 8000 x 5000 is exactly 40,000,000 pixels and passes, 8001 x 5000 is
// refused.
constexpr int64_t kMaxClipboardPixels = 40'000'000;

using PicturesPromise = std::promise<Result<ClipboardPictures>>;

void on_uris(GtkClipboard*, gchar** uris, gpointer data) {
  std::unique_ptr<PicturesPromise> promise(static_cast<PicturesPromise*>(data));
  ClipboardPictures found;
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    // Only local files: a remote address in a file list is not fetched.
    g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) {
      found.files.emplace_back(path);
    } else {
      // A URI that does not convert to a local path is handed on as text.
      found.addresses.emplace_back(*uri);
    }
  }
  // GTK frees `uris` after this returns (freeing it here too ended the program).
  promise->set_value(std::move(found));
}

void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  // Taking the promise back into a unique_ptr frees it on every return below, after its value is
  // set.
  std::unique_ptr<PicturesPromise> promise(static_cast<PicturesPromise*>(data));
  if (pixbuf == nullptr) return promise->set_value(fail("the picture on the clipboard could not be read"));
  g_autofree gchar* buffer = nullptr;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
    return promise->set_value(fail(std::string("the picture on the clipboard could not be read: ") + error->message));
  }
  ClipboardPictures found;
  found.png = std::string(buffer, size);
  promise->set_value(std::move(found));
}

// An image wins over URIs when the clipboard offers both, because it is tested first. Either
// request passes the promise on, so only the last branch deletes it. With no usable target the
// reader gets an empty ClipboardPictures, not an error.
void on_targets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
  auto* promise = static_cast<PicturesPromise*>(data);
  if (targets != nullptr && gtk_targets_include_image(targets, count, FALSE)) {
    return gtk_clipboard_request_image(clipboard, on_image, promise);
  }
  if (targets != nullptr && gtk_targets_include_uri(targets, count)) {
    return gtk_clipboard_request_uris(clipboard, on_uris, promise);
  }
  promise->set_value(ClipboardPictures{});
  delete promise;
}

}  // namespace

// Must not be called on the main thread: get() blocks until a callback run by the main loop sets
// the value.
Result<ClipboardPictures> read_clipboard_pictures(AppHandle) {
  auto* promise = new PicturesPromise;  // the last callback owns it
  auto answer = promise->get_future();
  post_to_main([promise] {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) {
      promise->set_value(fail("No clipboard is available"));
      delete promise;
      return;
    }
    gtk_clipboard_request_targets(clipboard, on_targets, promise);
  });
  return answer.get();
}

Result<void> copy_image_to_clipboard(AppHandle, const std::filesystem::path& file) {
  return run_on_main<Result<void>>([&file]() -> Result<void> {
    int width = 0, height = 0;
    if (gdk_pixbuf_get_file_info(file.c_str(), &width, &height) == nullptr)
      return fail("The picture could not be read");
    // The same bound as every decode in the program, read from the header first.
    if (int64_t(width) * int64_t(height) > kMaxClipboardPixels) return fail("The picture is too large to copy");
    g_autoptr(GError) error = nullptr;
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (pixbuf == nullptr) return fail(std::string("The picture could not be read: ") + error->message);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) return fail("No clipboard is available");
    gtk_clipboard_set_image(clipboard, pixbuf);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return {};
  });
}

}  // namespace nw::platform
