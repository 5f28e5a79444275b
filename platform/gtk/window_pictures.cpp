#include "window_pictures.h"

#include <cstring>

namespace platform::gtk {

namespace {

// The surface lives as data of the widget, so it goes when the widget goes.
constexpr const char* kPictureKey = "platform-picture";

gboolean drawPicture(GtkWidget* widget, cairo_t* cr, gpointer)
{
    auto* surface = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(widget), kPictureKey));
    if (surface) {
        cairo_save(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The children are drawn afterwards, over the picture.
    return FALSE;
}

void destroySurface(gpointer surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

} // namespace

void WindowPictures::present(Handle window, const Bitmap& picture)
{
    GtkWidget* widget = natives_.contentWidget(window);
    if (!widget || picture.width <= 0 || picture.height <= 0)
        return;
    // Pixels are 0xAARRGGBB words, which is cairo's own layout; the canvas is opaque.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * stride, &picture.pixels[static_cast<std::size_t>(y) * picture.width],
                    static_cast<std::size_t>(picture.width) * sizeof(Color));
    cairo_surface_mark_dirty(surface);
    const bool first = g_object_get_data(G_OBJECT(widget), kPictureKey) == nullptr;
    g_object_set_data_full(G_OBJECT(widget), kPictureKey, surface, destroySurface);
    if (first)
        g_signal_connect(widget, "draw", G_CALLBACK(drawPicture), nullptr);
    gtk_widget_queue_draw(widget);
}

} // namespace platform::gtk
