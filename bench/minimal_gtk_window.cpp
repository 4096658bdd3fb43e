// The smallest GTK 3 program that shows a window like the launcher's main
// window: undecorated, RGBA, 1368 x 778 (the launcher's 1340 x 750 card
// and its shadow), centred, one drawing area that paints the whole window
// the start button's yellow. The peer of the launcher in `scripts/bench ui`:
// its start to the first painted frame and its memory once idle.
//
//   minimal_gtk_window    (ends on SIGTERM or when its window is closed)
#include <gtk/gtk.h>

namespace {

gboolean Draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 1.0, 0.79, 0.24);
  cairo_paint(cr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("minimal_gtk_window");
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_widget_set_app_paintable(window, TRUE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, rgba);
  }
  gtk_window_set_default_size(GTK_WINDOW(window), 1368, 778);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(Draw), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
