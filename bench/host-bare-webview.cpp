// Baseline for bench/host-start.sh: one WebKitGTK window showing a blank page, nothing else.
// Writes "<unix-ms> shown bare" to $LUMO_HOST_TRACE when the window is mapped, like the host.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

gboolean onMap(GtkWidget*, GdkEvent*, gpointer) {
  if (const char* path = std::getenv("LUMO_HOST_TRACE")) {
    if (FILE* out = std::fopen(path, "a")) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::fprintf(out, "%.3f shown bare\n", std::chrono::duration<double, std::milli>(now).count());
      std::fclose(out);
    }
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 620);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "map-event", G_CALLBACK(onMap), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
