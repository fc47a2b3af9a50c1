#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/owned.h"
#include "platform/file_dialog.h"
#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"

namespace nw::platform {
namespace {

// Test binaries only: the end-to-end tests cannot click through a desktop dialog, so a path
// in this variable answers it.
constexpr const char* kTestAnswerVariable = "NOTEWICK_TEST_SAVE_PATH";
// The same for the open dialog: the files chosen, one per line (empty: cancelled).
constexpr const char* kTestOpenVariable = "NOTEWICK_TEST_OPEN_PATHS";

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
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingDialog{UniqueHandle<GtkFileChooserNative*, g_object_unref>(dialog), std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct PendingOpen {
  UniqueHandle<GtkFileChooserNative*, g_object_unref> dialog;
  OpenDialogDone done;
  Shell* shell = nullptr;
};

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingOpen> pending(static_cast<PendingOpen*>(data));
  std::vector<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = names; item != nullptr; item = item->next) chosen.emplace_back(static_cast<char*>(item->data));
    g_slist_free_full(names, g_free);
  }
  if (!chosen.empty()) pending->shell->last_open_folder = chosen.front().parent_path();
  OpenDialogDone done = std::move(pending->done);
  pending.reset();
  done(std::move(chosen));
}

std::vector<std::filesystem::path> test_answer(const char* answer) {
  std::vector<std::filesystem::path> chosen;
  std::string_view rest(answer);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (std::string_view line = rest.substr(0, end); !line.empty()) chosen.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return chosen;
}

void show_open_dialog(Shell& shell, const std::string& window_label, OpenDialogDone done) {
  if (const char* answer = std::getenv(kTestOpenVariable); automation_allowed() && answer != nullptr) {
    return done(test_answer(answer));
  }
  WindowEntry* entry = find_window(shell, window_label);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Open Pictures", entry != nullptr ? entry->window : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();  // the chooser takes the floating reference
  gtk_file_filter_set_name(filter, "Pictures (PNG, JPEG, WebP, GIF)");
  for (const char* type : {"image/png", "image/jpeg", "image/webp", "image/gif"})
    gtk_file_filter_add_mime_type(filter, type);
  gtk_file_chooser_add_filter(chooser, filter);
  // Where the pictures opened last came from: the next ones are often beside them.
  if (!shell.last_open_folder.empty()) gtk_file_chooser_set_current_folder(chooser, shell.last_open_folder.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingOpen{UniqueHandle<GtkFileChooserNative*, g_object_unref>(dialog), std::move(done), &shell};
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void open_pictures_dialog(AppHandle app, std::string window_label, OpenDialogDone done) {
  post_to_main([shell = app.shell, window_label = std::move(window_label), done = std::move(done)]() mutable {
    if (shell == nullptr) return done(fail("no application to show a dialog in"));
    show_open_dialog(*shell, window_label, std::move(done));
  });
}

void save_file_dialog(AppHandle app, SaveDialogRequest request, SaveDialogDone done) {
  post_to_main([shell = app.shell, request = std::move(request), done = std::move(done)]() mutable {
    if (shell == nullptr) return done(fail("no application to show a dialog in"));
    show_dialog(*shell, request, std::move(done));
  });
}

}  // namespace nw::platform
