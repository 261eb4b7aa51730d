// PNG in and out: the import's one PNG decoder, which shrinks a file row by
// row as it is read, and the encoder of the stored logo.
#include "Velloc/settings/LogoDecoders.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace velloc::settings::Branding {
namespace {

// PNG, read row by row through libpng and handed to the scaler as each row
// arrives. An interlaced file can only be put together whole, so it must fit
// the decoded-pixel limit.
struct PNGRead {
    const std::vector<std::uint8_t> *bytes = nullptr;
    std::size_t offset = 0;
    std::uint64_t pixelLimit = 0;
    // Set once the header has been read.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::unique_ptr<RowScaler> scaler;
    std::vector<std::uint8_t> rows;
};

void pngReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto *read = static_cast<PNGRead *>(png_get_io_ptr(png));
    if (length > read->bytes->size() - read->offset)
        png_error(png, "cut");
    std::memcpy(out, read->bytes->data() + read->offset, length);
    read->offset += length;
}

void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Only plain data and pointers live in this frame, so the jump back from
// libpng's error handler skips no destructor.
bool decodePNGRows(PNGRead &read) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &read, pngReadBytes);
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || std::uint64_t(width) * height > read.pixelLimit)
        png_error(png, "size");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "layout");
    read.width = width;
    read.height = height;
    const auto [outWidth, outHeight] = storedSize(width, height);
    read.scaler = std::make_unique<RowScaler>(width, height, outWidth, outHeight);
    if (passes > 1) {
        if (std::uint64_t(width) * height > maximumDecodedPixels)
            png_error(png, "interlaced and too large");
        read.rows.assign(std::size_t(width) * height * 4, 0);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, read.rows.data() + std::size_t(y) * width * 4, nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            read.scaler->addRow(read.rows.data() + std::size_t(y) * width * 4);
    } else {
        read.rows.assign(std::size_t(width) * 4, 0);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, read.rows.data(), nullptr);
            read.scaler->addRow(read.rows.data());
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

Result<Bitmap> storedPNG(const std::vector<std::uint8_t> &bytes) {
    PNGRead read;
    read.bytes = &bytes;
    read.pixelLimit = maximumSourcePixels;
    if (!decodePNGRows(read))
        return BrandingError::unreadableImage;
    return read.scaler->take();
}

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap &bitmap) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = bitmap.width;
    image.height = bitmap.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, bitmap.rgba.data(), 0, nullptr) || size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.rgba.data(), 0, nullptr))
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

} // namespace velloc::settings::Branding
