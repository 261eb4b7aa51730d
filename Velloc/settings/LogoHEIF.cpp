// HEIC through the HEIF library, which this desktop may lack or have without
// its HEVC decoder.
#include "Velloc/settings/LogoDecoders.h"
#include "Velloc/settings/LogoImport.h"

#if VELLOC_HAVE_LIBHEIF
#include <libheif/heif.h>
#endif

namespace velloc::settings::Branding {

// Asked at run time, since a library that is present may still have no HEVC decoder;
// normalizedPNGInThisProcess calls this before storedHEIF.
bool readsHEIC() {
#if VELLOC_HAVE_LIBHEIF
    return heif_have_decoder_for_format(heif_compression_HEVC);
#else
    return false;
#endif
}

#if VELLOC_HAVE_LIBHEIF
// Each step runs only if the one before it succeeded, and the result stays unreadableImage until
// the last; every path after the context is made ends in the same releases.
Result<Bitmap> storedHEIF(const std::vector<std::uint8_t> &bytes) {
    heif_context *context = heif_context_alloc();
    if (!context)
        return BrandingError::encodingFailed;
    Result<Bitmap> result = BrandingError::unreadableImage;
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    // The context reads straight from `bytes`, which must stay unchanged until heif_context_free.
    if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // The size its boxes declare, checked before anything is decoded.
        const int declaredWidth = heif_image_handle_get_width(handle);
        const int declaredHeight = heif_image_handle_get_height(handle);
        // The signs are tested first because a negative int would turn into a huge unsigned value;
        // the 64-bit product cannot overflow.
        if (declaredWidth > 0 && declaredHeight > 0 &&
            std::uint64_t(declaredWidth) * std::uint64_t(declaredHeight) <= maximumDecodedPixels &&
            heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                    .code == heif_error_Ok) {
            // The decoded image is measured afresh, and the row reads below rely on these figures,
            // not on the declared ones.
            const int width = heif_image_get_width(image, heif_channel_interleaved);
            const int height = heif_image_get_height(image, heif_channel_interleaved);
            int stride = 0;
            const std::uint8_t *pixels =
                heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            // A row is read as width * 4 bytes, so a shorter stride would run past its end.
            if (pixels && width > 0 && height > 0 && stride >= width * 4 &&
                std::uint64_t(width) * std::uint64_t(height) <= maximumDecodedPixels) {
                const auto [outWidth, outHeight] = storedSize(std::uint32_t(width), std::uint32_t(height));
                RowScaler scaler(std::uint32_t(width), std::uint32_t(height), outWidth, outHeight);
                // Rows go in from top to bottom, all of them before take(), and while `image`
                // still owns the pixels.
                for (int y = 0; y < height; ++y)
                    scaler.addRow(pixels + std::size_t(y) * std::size_t(stride));
                result = scaler.take();
            }
        }
    }
    // Either pointer is still null if its step was never reached or failed.
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}
#else
Result<Bitmap> storedHEIF(const std::vector<std::uint8_t> &) {
    return BrandingError::unreadableImage;
}
#endif

} // namespace velloc::settings::Branding
