// TIFF through the desktop's image loader, which decodes the first page whole.
#include "Velloc/settings/LogoDecoders.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velloc::settings::Branding {
namespace {

// A bitmap of the desktop's image loader, turned as its orientation tag says,
// shrunk to its stored size.
Result<Bitmap> storedPixbuf(GdkPixbuf *loaded) {
    GdkPixbuf *turned = gdk_pixbuf_apply_embedded_orientation(loaded);
    if (!turned)
        return BrandingError::unreadableImage;
    GdkPixbuf *rgba = gdk_pixbuf_get_has_alpha(turned) ? g_object_ref(turned)
                                                       : gdk_pixbuf_add_alpha(turned, FALSE, 0, 0, 0);
    g_object_unref(turned);
    if (!rgba)
        return BrandingError::encodingFailed;
    const int width = gdk_pixbuf_get_width(rgba);
    const int height = gdk_pixbuf_get_height(rgba);
    Result<Bitmap> result = BrandingError::unreadableImage;
    if (width > 0 && height > 0 && gdk_pixbuf_get_bits_per_sample(rgba) == 8 &&
        gdk_pixbuf_get_n_channels(rgba) == 4 && gdk_pixbuf_get_colorspace(rgba) == GDK_COLORSPACE_RGB) {
        const auto [outWidth, outHeight] = storedSize(std::uint32_t(width), std::uint32_t(height));
        RowScaler scaler(std::uint32_t(width), std::uint32_t(height), outWidth, outHeight);
        const guint8 *pixels = gdk_pixbuf_read_pixels(rgba);
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        for (int y = 0; y < height; ++y)
            scaler.addRow(pixels + std::size_t(y) * std::size_t(stride));
        result = scaler.take();
    }
    g_object_unref(rgba);
    return result;
}

} // namespace

Result<Bitmap> storedTIFF(const std::vector<std::uint8_t> &bytes, const ImageHeader &header) {
    // The loader decodes the whole first page at once.
    if (std::uint64_t(header.width) * header.height > maximumDecodedPixels)
        return BrandingError::unreadableImage;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("tiff", nullptr);
    if (!loader)
        return BrandingError::unreadableImage;
    Result<Bitmap> result = BrandingError::unreadableImage;
    const bool read = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && read) {
        GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // What was decoded must be what the header declared and was checked.
        if (pixbuf &&
            std::uint32_t(gdk_pixbuf_get_width(pixbuf)) * std::uint64_t(gdk_pixbuf_get_height(pixbuf)) ==
                std::uint64_t(header.width) * header.height)
            result = storedPixbuf(pixbuf);
    }
    g_object_unref(loader);
    return result;
}

} // namespace velloc::settings::Branding
