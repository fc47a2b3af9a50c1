#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "core/owned.h"
#include "platform/file_dialog.h"
#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"

namespace nw::platform {
namespace {

// Test binaries only: the end-to-end tests cannot click through a desktop dialog, so a path
// in this variable answers it.
constexpr const char* kTestAnswerVariable = "NOTEWICK_TEST_SAVE_PATH";

// The dialog lives until its response; this holds its one reference until then.
struct PendingDialog {
  UniqueHandle<GtkFileChooserNative*, g_object_unref> dialog;
  SaveDialogDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path != nullptr) chosen = std::filesystem::path(path);
  }
  SaveDialogDone done = std::move(pending->done);
  pending.reset();
  done(chosen);
}

void show_dialog(Shell& shell, const SaveDialogRequest& request, SaveDialogDone done) {
  if (const char* answer = std::getenv(kTestAnswerVariable); automation_allowed() && answer != nullptr) {
    if (*answer == '\0') return done(std::optional<std::filesystem::path>());
    return done(std::optional<std::filesystem::path>(answer));
  }
  WindowEntry* entry = find_window(shell, request.window_label);
  GtkWindow* parent = entry != nullptr ? entry->window : nullptr;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingDialog{UniqueHandle<GtkFileChooserNative*, g_object_unref>(dialog), std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void save_file_dialog(AppHandle app, SaveDialogRequest request, SaveDialogDone done) {
  post_to_main([shell = app.shell, request = std::move(request), done = std::move(done)]() mutable {
    if (shell == nullptr) return done(fail("no application to show a dialog in"));
    show_dialog(*shell, request, std::move(done));
  });
}

}  // namespace nw::platform
