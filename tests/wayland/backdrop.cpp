// wayland-backdrop: an ordinary window filling its tile in blue, app id "backdrop": the window
// the user works in, which must keep the keyboard focus while the meter shows.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    g_set_prgname("backdrop");
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "backdrop");
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, void*) {
                         cairo_set_source_rgb(cr, 0, 0, 1);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
