// Files dropped on the main window from another program (a file manager, an image viewer).
//
// WebKitGTK tells the page a drag's types but gives it neither its files nor its addresses, so
// the page cannot take a drop of files itself. The shell reads the drag's file list and, once
// the drag is dropped, hands its local files to the import of `notewick FILE...` (ShellConfig's
// import_dropped: the same bounds, the same notices; addresses on the web are named, not
// fetched). The page still sees the drag's DOM events: it accepts a drag of files (without that
// WebKit refuses the drop and the other program never drops) and shows where it would go.
//
// WebKit asks for the drag's data when the drag enters, and the list arrives by
// "drag-data-received", which every handler of the view gets. Its own "drag-drop" handler stops
// that signal's emission, so the drop is seen by an emission hook, which runs before handlers.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/file_drop.h"
#include "platform/gtk/shell_gtk.h"

namespace nw::platform {
namespace {

constexpr const char* kDropKey = "nw-file-drop";

struct FileDrop {
  Shell* shell = nullptr;
  // The main window's page sees no drag over the preview, which lies over it: it is told.
  bool tells_main_page = false;
  FileDropNotes notes;
  // The drag noted, held so that no other drag is made at its address while it is.
  UniqueHandle<GObject*, g_object_unref> held;
};

// Drags from the application's own pages are not files the user chose: a page could name any
// file in a drag it starts.
bool from_this_program(GdkDragContext* context) { return gtk_drag_get_source_widget(context) != nullptr; }

FileDropNotes::Offer offered(GtkSelectionData* data) {
  FileDropNotes::Offer offer;
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    // Only files of this computer are taken: an address on the web is not fetched.
    g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) {
      offer.files.emplace_back(path);
    } else {
      offer.addresses.emplace_back(*uri);
    }
  }
  return offer;
}

void hold_noted(FileDrop& drop, GdkDragContext* context) {
  if (drop.notes.noted() == nullptr) {
    drop.held.reset();
  } else if (drop.notes.noted() != drop.held.get()) {
    drop.held.reset(G_OBJECT(g_object_ref(context)));
  }
}

void tell_main_page(FileDrop& drop, bool over) {
  if (!drop.tells_main_page) return;
  (void)emit_to_all(AppHandle{drop.shell}, "files_over_preview", nlohmann::json{{"over", over}});
}

void take_in(FileDrop& drop, std::optional<FileDropNotes::Offer> offer) {
  if (!offer || (offer->files.empty() && offer->addresses.empty()) || !drop.shell->config.import_dropped) return;
  drop.shell->config.import_dropped(AppHandle{drop.shell}, std::move(offer->files), std::move(offer->addresses));
}

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint /*info*/,
                      guint /*time*/, gpointer user) {
  auto& drop = *static_cast<FileDrop*>(user);
  if (from_this_program(context) || gtk_selection_data_get_length(data) < 0) return;
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
  auto offer = offered(data);
  tell_main_page(drop, !offer.files.empty() || !offer.addresses.empty());
  auto taken = drop.notes.listed(context, std::move(offer));
  hold_noted(drop, context);
  take_in(drop, std::move(taken));
}

// Also before a drop: the page is told the drag is no longer over the preview either way.
void on_leave(GtkWidget*, GdkDragContext* context, guint /*time*/, gpointer user) {
  auto& drop = *static_cast<FileDrop*>(user);
  if (!from_this_program(context)) tell_main_page(drop, false);
}

gboolean on_drop(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
  auto* drop = widget ? static_cast<FileDrop*>(g_object_get_data(widget, kDropKey)) : nullptr;
  auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&values[1]));
  if (drop == nullptr || context == nullptr || from_this_program(context)) return TRUE;
  tell_main_page(*drop, false);
  auto taken = drop->notes.dropped(context);
  hold_noted(*drop, context);
  take_in(*drop, std::move(taken));
  return TRUE;  // stays hooked
}

void take_drops(Shell& shell, WebKitWebView* view, bool tells_main_page) {
  static const gulong hook =
      g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, on_drop, nullptr, nullptr);
  (void)hook;
  auto* drop = new FileDrop{&shell, tells_main_page, {}, {}};
  g_object_set_data_full(G_OBJECT(view), kDropKey, drop, [](gpointer data) { delete static_cast<FileDrop*>(data); });
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), drop);
  if (tells_main_page) g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), drop);
}

}  // namespace

void take_file_drops(Shell& shell, WebKitWebView* view) { take_drops(shell, view, false); }

void take_file_drops_over_preview(Shell& shell, WebKitWebView* view) { take_drops(shell, view, true); }

}  // namespace nw::platform
