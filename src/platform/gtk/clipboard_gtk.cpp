#include "platform/clipboard.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/main_thread.h"

namespace nw::platform {

Result<void> copy_to_clipboard(AppHandle, std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return fail("The text to copy is not valid UTF-8");
  }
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

}  // namespace nw::platform
