/* A plain window for screen tests to put behind the reader: it fills the
 * screen (maximised) with one colour and writes each press it gets, as
 * "press BUTTON X Y" in its own coordinates, one a line, to the file named by
 * its first argument. */
#include <gtk/gtk.h>
#include <stdio.h>

static FILE* out;

static gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  (void)widget;
  (void)data;
  if (event->type == GDK_BUTTON_PRESS) {
    fprintf(out, "press %u %d %d\n", event->button, (int)event->x, (int)event->y);
    fflush(out);
  }
  return TRUE;
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  cairo_set_source_rgb(cr, 0x20 / 255.0, 0xC0 / 255.0, 0x40 / 255.0);
  cairo_paint(cr);
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc < 2 || !(out = fopen(argv[1], "w"))) return 2;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "press recorder");
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), NULL);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
