// Test tool: saves the X screen (or a rectangle of it) as PNG, so end-to-end tests can look at
// what the host draws, native views included.
//   lumo-screen-shot <out.png> [x y width height]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: %s <out.png> [x y width height]\n", argv[0]);
        return 2;
    }
    if (!gdk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    GdkWindow* root = gdk_get_default_root_window();
    int x = 0, y = 0, width = gdk_window_get_width(root), height = gdk_window_get_height(root);
    if (argc == 6) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
    }
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x, y, width, height);
    if (shot == nullptr) {
        std::fprintf(stderr, "cannot read %dx%d at %d,%d\n", width, height, x, y);
        return 1;
    }
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr) != FALSE;
    g_object_unref(shot);
    if (!saved) {
        std::fprintf(stderr, "cannot save %s: %s\n", argv[1], error->message);
        g_error_free(error);
        return 1;
    }
    return 0;
}
