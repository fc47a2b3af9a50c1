// A small program of another process that offers files to drag, as a file manager does: its
// window (at the top left of the screen) is a drag source of the files named on its command line
// as text/uri-list and text/plain. A test presses the pointer on it and moves it elsewhere.
// Prints "ready" once its window is shown, and at the end of each drag "dropped" or
// "not dropped" (no target, or the target refused it).
#include <gtk/gtk.h>
#include <stdio.h>

static gchar** uris;
static gboolean failed;

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                        gpointer user) {
  (void)widget, (void)context, (void)time, (void)user;
  if (info == 0) {
    gtk_selection_data_set_uris(data, uris);
    return;
  }
  gchar* text = g_strjoinv("\n", uris);
  gtk_selection_data_set_text(data, text, -1);
  g_free(text);
}

// A drop the target took leaves no "drag-failed" before the end.
static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)context, (void)user;
  printf("%s\n", failed ? "not dropped" : "dropped");
  fflush(stdout);
}

static void on_drag_begin(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)context, (void)user;
  failed = FALSE;
}

static gboolean on_drag_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer user) {
  (void)widget, (void)context, (void)result, (void)user;
  failed = TRUE;
  return FALSE;
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer user) {
  (void)widget, (void)event, (void)user;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  uris = g_new0(gchar*, (gsize)argc);
  for (int i = 1; i < argc; ++i) {
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    uris[i - 1] = g_file_get_uri(file);
    g_object_unref(file);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(window), box);
  static const GtkTargetEntry targets[] = {{"text/uri-list", 0, 0}, {"text/plain;charset=utf-8", 0, 1}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, G_N_ELEMENTS(targets), GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_drag_failed), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(uris);
  return 0;
}
