// Drawings: SVG through librsvg and the first page of a PDF through poppler,
// drawn by cairo straight at their stored size.
#include "Velloc/settings/LogoDecoders.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>

namespace velloc::settings::Branding {
namespace {

// Vector drawings are drawn at their stored size: scaled up or down until the
// longer side is 900.
std::optional<std::pair<std::uint32_t, std::uint32_t>> vectorSize(double w, double h) {
    // The negated comparisons also refuse NaN, which fails every comparison; zero, negative and
    // infinite sides yield no size either.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    // The smaller ratio wins, so both sides fit: 1800 by 600 gives min(0.5, 1.5) = 0.5 and becomes
    // 900 by 300.
    const double s = std::min(double(maximumLogoSide) / w, double(maximumLogoSide) / h);
    // A very thin drawing keeps at least one pixel: 9000 by 2 scales by 0.1, and the 0.2 that
    // would round to 0 becomes 1.
    return std::pair{std::uint32_t(std::max(std::round(w * s), 1.0)),
                     std::uint32_t(std::max(std::round(h * s), 1.0))};
}

// Cairo's premultiplied native-endian pixels as straight RGBA.
Bitmap fromSurface(cairo_surface_t *surface) {
    // Cairo may still hold drawing back; the flush must come before its pixels are read directly.
    cairo_surface_flush(surface);
    Bitmap bitmap;
    bitmap.width = std::uint32_t(cairo_image_surface_get_width(surface));
    bitmap.height = std::uint32_t(cairo_image_surface_get_height(surface));
    bitmap.rgba.resize(std::size_t(bitmap.width) * bitmap.height * 4);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        // Source rows lie `stride` bytes apart, which cairo chooses, while the bitmap's rows are
        // packed at width * 4.
        const auto *row =
            reinterpret_cast<const std::uint32_t *>(data + std::size_t(y) * std::size_t(stride));
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
            // Read as one 32-bit word, the pixel has alpha in its top byte on either byte order.
            const std::uint32_t argb = row[x];
            const std::uint32_t a = argb >> 24;
            std::uint8_t *q = &bitmap.rgba[(std::size_t(y) * bitmap.width + x) * 4];
            q[3] = std::uint8_t(a);
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = (argb >> (16 - 8 * c)) & 0xFF;
                // Divides the alpha back out, rounding to nearest: v = 64 at a = 128 gives (16320
                // + 64) / 128 = 128. Alpha 0 would divide by zero, so such a pixel becomes all
                // zeros.
                q[c] = a ? std::uint8_t(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)) : 0;
            }
        }
    }
    return bitmap;
}

// A transparent surface of the stored size, drawn by `draw` (false: failed).
template <class Draw> Result<Bitmap> drawn(std::uint32_t width, std::uint32_t height, Draw draw) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    // Cairo reports failure through an error surface, not a null pointer, so the status is what
    // must be tested.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return BrandingError::encodingFailed;
    }
    cairo_t *cr = cairo_create(surface);
    // An error sticks to the cairo context, so one status check after `draw` covers all the calls
    // it made.
    const bool ok = draw(cr) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    Result<Bitmap> result = BrandingError::unreadableImage;
    // The pixels are copied out here, before the surface that owns them is destroyed.
    if (ok)
        result = fromSurface(surface);
    cairo_surface_destroy(surface);
    return result;
}

} // namespace

Result<Bitmap> storedSVG(const std::vector<std::uint8_t> &bytes) {
    // From memory, with no base file: the drawing cannot reach other files.
    RsvgHandle *handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), nullptr);
    if (!handle)
        return BrandingError::unreadableImage;
    double w = 0, h = 0;
    // This fails when the width and height cannot be turned into pixels, as with percentages; the
    // viewBox then supplies the proportions.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength width{}, height{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                             &viewBox);
        // Only the ratio matters, since vectorSize rescales: a 24 by 24 viewBox gives 900 by 900.
        // With no viewBox both sides stay 0 and the drawing is refused.
        if (hasViewBox) {
            w = viewBox.width;
            h = viewBox.height;
        }
    }
    Result<Bitmap> result = BrandingError::unreadableImage;
    if (auto size = vectorSize(w, h))
        result = drawn(size->first, size->second, [&](cairo_t *cr) {
            const RsvgRectangle viewport{0, 0, double(size->first), double(size->second)};
            return bool(rsvg_handle_render_document(handle, cr, &viewport, nullptr));
        });
    g_object_unref(handle);
    return result;
}

Result<Bitmap> storedPDF(const std::vector<std::uint8_t> &bytes) {
    // The bytes are wrapped, not copied, so `bytes` must outlive the document, which is released
    // before returning.
    GBytes *data = g_bytes_new_static(bytes.data(), bytes.size());
    PopplerDocument *document = poppler_document_new_from_bytes(data, nullptr, nullptr);
    g_bytes_unref(data);
    if (!document)
        return BrandingError::unreadableImage;
    Result<Bitmap> result = BrandingError::unreadableImage;
    // A document without pages leaves `page` null, and the result stays unreadableImage.
    PopplerPage *page =
        poppler_document_get_n_pages(document) > 0 ? poppler_document_get_page(document, 0) : nullptr;
    if (page) {
        double w = 0, h = 0;
        poppler_page_get_size(page, &w, &h);
        if (auto size = vectorSize(w, h))
            result = drawn(size->first, size->second, [&](cairo_t *cr) {
                // Each axis has its own factor because the sides were rounded separately: a 595 by
                // 842 page becomes 636 by 900 and fills it exactly.
                cairo_scale(cr, size->first / w, size->second / h);
                poppler_page_render(page, cr);
                // Poppler's render call returns nothing, so a failure can show only in the cairo
                // status that `drawn` checks.
                return true;
            });
        g_object_unref(page);
    }
    g_object_unref(document);
    return result;
}

} // namespace velloc::settings::Branding
