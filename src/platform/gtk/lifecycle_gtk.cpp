// What closing the main window does: quit, or keep running in the background behind the status
// icon (or minimised where the desktop shows none).
#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"

namespace nw::platform {

void present_main(Shell& shell, guint32 time) {
  WindowEntry* main = find_window(shell, shell.config.main_label);
  if (!main) return;
  gtk_widget_show(GTK_WIDGET(main->window));
  gtk_window_deiconify(main->window);
  gtk_window_present_with_time(main->window, time);
}

gboolean close_main(Shell& shell) {
  WindowEntry* main = find_window(shell, shell.config.main_label);
  if (!main) return FALSE;
  if (!shell.keep_running) {
    // The overlay and any hidden window end with the application, and so does the key grab.
    g_application_quit(G_APPLICATION(shell.app));
    return FALSE;
  }
  if (status_notifier_host_present()) {
    gtk_widget_hide(GTK_WIDGET(main->window));
  } else {
    // Without a status icon a hidden window could not be reached again.
    gtk_window_iconify(main->window);
  }
  return TRUE;
}

// The icon shows while the application runs: its menu holds the capture entries, and with "Keep
// running in the background" it is the way back to a closed main window.
void apply_keep_running(Shell& shell) { show_status_icon(shell, true); }

void set_keep_running(AppHandle app, bool keep_running) {
  run_on_main<void>([&] {
    app.shell->keep_running = keep_running;
    apply_keep_running(*app.shell);
  });
}

}  // namespace nw::platform
