// Logo import: PNG and JPEG files become an RGBA PNG of at most 900 pixels on
// its longer side. The image's size is read from its header, and refused when
// it declares too many pixels, before a single pixel is decoded; JPEG is
// decoded at the smallest scale that still covers the result.
#include "Velloc/settings/Branding.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>

namespace velloc::settings::Branding {
namespace {

namespace fs = std::filesystem;

// What a header may declare: enough for any camera, far below what a small
// file that claims a huge image would make us allocate.
constexpr std::uint64_t maximumSourcePixels = 100'000'000;
// What may be decoded into memory at once (4 bytes a pixel: 96 MiB).
constexpr std::uint64_t maximumDecodedPixels = 24ull * 1024 * 1024;
// libjpeg's own working memory, beyond the rows we hand it: a progressive
// file keeps every coefficient of the image (about 3 bytes a pixel), so this
// admits progressive photographs of some 50 megapixels.
constexpr long maximumJPEGWorkingBytes = 160L * 1024 * 1024;

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

bool isPNG(const std::vector<std::uint8_t> &bytes) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

bool isJPEG(const std::vector<std::uint8_t> &bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Bitmap> decodePNG(const std::vector<std::uint8_t> &bytes, std::uint64_t pixelLimit) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    const std::uint64_t pixels = std::uint64_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || pixels > pixelLimit) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Bitmap bitmap;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return bitmap;
}

// The orientation (1 to 8) in an APP1 Exif block; 1 when it holds none. Every
// offset is checked against the block before it is read.
int exifOrientation(const std::uint8_t *data, std::size_t size) {
    static constexpr std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof exifHeader + 8 || std::memcmp(data, exifHeader, sizeof exifHeader) != 0)
        return 1;
    const std::uint8_t *tiff = data + sizeof exifHeader;
    const std::size_t length = size - sizeof exifHeader;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd > length || length - ifd < 2)
        return 1;
    const std::uint32_t count = u16(ifd);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (entry + 12 > length)
            return 1;
        // Orientation: one SHORT held in the entry itself.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3 && u32(entry + 4) == 1) {
            const std::uint32_t value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

struct JPEGError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JPEGError *>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}
void jpegQuietOutput(j_common_ptr) {}

struct JPEGRequest {
    const std::vector<std::uint8_t> *bytes = nullptr;
    // The side the decoded image's longer side must at least reach.
    std::uint32_t coverSide = 0;
    Bitmap bitmap;
    int orientation = 1;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
};

// Only plain data lives in this frame, so the jump back from libjpeg's error
// handler skips no destructor.
bool decodeJPEGInto(JPEGRequest &request) {
    jpeg_decompress_struct info;
    JPEGError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegQuiet;
    error.manager.output_message = jpegQuietOutput;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = maximumJPEGWorkingBytes;
    jpeg_mem_src(&info, request.bytes->data(), static_cast<unsigned long>(request.bytes->size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    request.sourceWidth = info.image_width;
    request.sourceHeight = info.image_height;
    if (info.image_width == 0 || info.image_height == 0 ||
        std::uint64_t(info.image_width) * info.image_height > maximumSourcePixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) {
            request.orientation = exifOrientation(marker->data, marker->data_length);
            if (request.orientation != 1)
                break;
        }

    // The coarsest of libjpeg's scales whose longer side still covers the
    // result, so a large photograph is never decoded at full size.
    const std::uint32_t longSide = std::max(info.image_width, info.image_height);
    unsigned denominator = 8;
    while (denominator > 1 && (longSide + denominator - 1) / denominator < request.coverSide)
        denominator /= 2;
    info.scale_num = 1;
    info.scale_denom = denominator;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    if (std::uint64_t(info.output_width) * info.output_height > maximumDecodedPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    request.bitmap.width = info.output_width;
    request.bitmap.height = info.output_height;
    request.bitmap.rgba.resize(std::size_t(info.output_width) * info.output_height * 4);
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || info.output_width != request.bitmap.width ||
        info.output_height != request.bitmap.height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = request.bitmap.rgba.data() + std::size_t(info.output_scanline) * info.output_width * 4;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The bitmap turned as its EXIF orientation says it should be shown.
Bitmap oriented(const Bitmap &source, int orientation) {
    if (orientation <= 1 || orientation > 8)
        return source;
    const std::uint32_t w = source.width;
    const std::uint32_t h = source.height;
    const bool swaps = orientation >= 5;
    Bitmap out;
    out.width = swaps ? h : w;
    out.height = swaps ? w : h;
    out.rgba.resize(source.rgba.size());
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            }
            std::memcpy(&out.rgba[(std::size_t(y) * out.width + x) * 4],
                        &source.rgba[(std::size_t(sy) * w + sx) * 4], 4);
        }
    return out;
}

// Box-filter reduction; colours are weighted by their alpha so that
// transparent pixels do not darken the edges of what they surround.
Bitmap resized(const Bitmap &source, std::uint32_t width, std::uint32_t height) {
    if (source.width == width && source.height == height)
        return source;
    Bitmap out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t y0 = std::uint32_t(std::uint64_t(y) * source.height / height);
        const std::uint32_t y1 =
            std::max(y0 + 1, std::uint32_t(std::uint64_t(y + 1) * source.height / height));
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t x0 = std::uint32_t(std::uint64_t(x) * source.width / width);
            const std::uint32_t x1 =
                std::max(x0 + 1, std::uint32_t(std::uint64_t(x + 1) * source.width / width));
            double r = 0, g = 0, b = 0, a = 0;
            std::uint64_t n = 0;
            for (std::uint32_t sy = y0; sy < y1 && sy < source.height; ++sy)
                for (std::uint32_t sx = x0; sx < x1 && sx < source.width; ++sx) {
                    const std::uint8_t *p = &source.rgba[(std::size_t(sy) * source.width + sx) * 4];
                    r += double(p[0]) * p[3];
                    g += double(p[1]) * p[3];
                    b += double(p[2]) * p[3];
                    a += p[3];
                    ++n;
                }
            std::uint8_t *q = &out.rgba[(std::size_t(y) * width + x) * 4];
            if (a > 0) {
                q[0] = std::uint8_t(std::lround(r / a));
                q[1] = std::uint8_t(std::lround(g / a));
                q[2] = std::uint8_t(std::lround(b / a));
            }
            q[3] = n ? std::uint8_t(std::lround(a / double(n))) : 0;
        }
    }
    return out;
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

// The stored size for an image of w by h pixels as shown: bitmaps are only
// ever shrunk, so that the longer side is at most 900.
std::pair<std::uint32_t, std::uint32_t> storedSize(std::uint32_t w, std::uint32_t h) {
    const double s = std::min(double(maximumLogoSide) / w, double(maximumLogoSide) / h);
    const double scale = s < 1 ? s : 1;
    return {std::uint32_t(std::max(std::round(w * scale), 1.0)),
            std::uint32_t(std::max(std::round(h * scale), 1.0))};
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> decodedPNGSize(const std::vector<std::uint8_t> &png) {
    auto bitmap = decodePNG(png, maximumDecodedPixels);
    if (!bitmap)
        return std::nullopt;
    return std::pair{bitmap->width, bitmap->height};
}

Result<std::vector<std::uint8_t>> normalizedPNGFromBytes(const std::vector<std::uint8_t> &bytes) {
    if (bytes.size() > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    std::optional<Bitmap> shown;
    if (isPNG(bytes)) {
        shown = decodePNG(bytes, std::min(maximumSourcePixels, maximumDecodedPixels));
    } else if (isJPEG(bytes)) {
        // A first look at the header tells how far the decode may shrink.
        JPEGRequest request;
        request.bytes = &bytes;
        request.coverSide = std::uint32_t(maximumLogoSide);
        if (decodeJPEGInto(request)) {
            Bitmap turned = oriented(request.bitmap, request.orientation);
            // The stored size comes from the full image as shown, not from
            // the scaled decode.
            const bool swaps = request.orientation >= 5;
            const std::uint32_t w = swaps ? request.sourceHeight : request.sourceWidth;
            const std::uint32_t h = swaps ? request.sourceWidth : request.sourceHeight;
            const auto [width, height] = storedSize(w, h);
            if (turned.width < width || turned.height < height)
                return BrandingError::unreadableImage;
            auto png = encodePNG(resized(turned, width, height));
            if (!png)
                return BrandingError::encodingFailed;
            return std::move(*png);
        }
    }
    if (!shown)
        return BrandingError::unreadableImage;
    const auto [width, height] = storedSize(shown->width, shown->height);
    auto png = encodePNG(resized(*shown, width, height));
    if (!png)
        return BrandingError::encodingFailed;
    return std::move(*png);
}

Result<std::vector<std::uint8_t>> normalizedPNG(const fs::path &file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (!error && size > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    std::ifstream in(file, std::ios::binary);
    if (!in || error || !fs::is_regular_file(file, error))
        return BrandingError::unreadableImage;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return normalizedPNGFromBytes(bytes);
}

} // namespace velloc::settings::Branding
