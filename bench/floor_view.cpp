// The floor for "document visible": the least a WebKitGTK program does to
// show one local file. One frameless window of the reader's size, one view
// filling it, an ephemeral context with the reader's cache model, sandbox
// and acceleration policy; no lattice, no buttons, no shape, no engine
// loaded late. The sandbox is on, with the document's folder readable in it,
// unless WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 turns it off (as it does
// for the reader).
//
// Usage: bench_floor FILE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: %s FILE\n", argv[0]);
    return 2;
  }
  GFile* file = g_file_new_for_commandline_arg(argv[1]);
  char* uri = g_file_get_uri(file);
  GFile* folder = g_file_get_parent(file);
  char* folderPath = g_file_get_path(folder);

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_add_path_to_sandbox(context, folderPath, TRUE);
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 528, 332);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(window);
  gtk_main();

  g_free(folderPath);
  g_object_unref(folder);
  g_free(uri);
  g_object_unref(file);
  g_object_unref(context);
  return 0;
}
