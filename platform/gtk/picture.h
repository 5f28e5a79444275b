#pragma once
// Icon pictures: the programs hand over an icon resource's file bytes (PNG).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

namespace platform::gtk {

// The picture decoded from its file bytes, owned by the caller; null when they cannot be decoded.
GdkPixbuf* decodePicture(const std::vector<unsigned char>& bytes);

} // namespace platform::gtk
