// JPEG through libjpeg: decoded at the smallest scale that still covers the
// stored size, with its working memory and its scans bounded, and turned as
// its Exif orientation says.
#include "Velloc/settings/LogoDecoders.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace velloc::settings::Branding {
namespace {

// libjpeg's own working memory, beyond the rows we hand it: a progressive
// file keeps every coefficient of the image (about 3 bytes a pixel), so this
// admits progressive photographs of some 50 megapixels.
constexpr long maximumJPEGWorkingBytes = 160L * 1024 * 1024;
// Encoders write a progressive JPEG in about ten scans (a dozen at most);
// every further scan makes the decoder walk the whole image again, so a small
// file with thousands of empty scans would keep it busy for minutes.
constexpr int maximumJPEGScans = 40;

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

// Called by libjpeg as it absorbs input: stops a file with too many scans.
void jpegProgress(j_common_ptr info) {
    auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && decompress->input_scan_number > maximumJPEGScans)
        jpegErrorExit(info);
}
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
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;
    info.progress = &progress;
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

// How each EXIF orientation (2 to 8) maps a shown pixel back to the stored
// one: with `swaps` the shown column is read from the stored row and the row
// from the column; then the stored column and row are counted from the right
// and from the bottom where `flipsX` and `flipsY` say.
struct OrientationMapping {
    bool swaps;
    bool flipsX;
    bool flipsY;
};

// In orientation order, from 1 (as stored) to 8.
constexpr OrientationMapping orientationMappings[8] = {
    {false, false, false}, {false, true, false}, {false, true, true}, {false, false, true},
    {true, false, false},  {true, false, true},  {true, true, true},  {true, true, false},
};

// The bitmap turned as its EXIF orientation says it should be shown.
Bitmap oriented(const Bitmap &source, int orientation) {
    if (orientation <= 1 || orientation > 8)
        return source;
    const OrientationMapping mapping = orientationMappings[orientation - 1];
    const std::uint32_t w = source.width;
    const std::uint32_t h = source.height;
    Bitmap out;
    out.width = mapping.swaps ? h : w;
    out.height = mapping.swaps ? w : h;
    out.rgba.resize(source.rgba.size());
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sx = mapping.swaps ? y : x;
            std::uint32_t sy = mapping.swaps ? x : y;
            if (mapping.flipsX)
                sx = w - 1 - sx;
            if (mapping.flipsY)
                sy = h - 1 - sy;
            std::memcpy(&out.rgba[(std::size_t(y) * out.width + x) * 4],
                        &source.rgba[(std::size_t(sy) * w + sx) * 4], 4);
        }
    return out;
}

} // namespace

Result<Bitmap> storedJPEG(const std::vector<std::uint8_t> &bytes) {
    // A first look at the header tells how far the decode may shrink.
    JPEGRequest request;
    request.bytes = &bytes;
    request.coverSide = std::uint32_t(maximumLogoSide);
    if (!decodeJPEGInto(request))
        return BrandingError::unreadableImage;
    Bitmap turned = oriented(request.bitmap, request.orientation);
    // The stored size comes from the full image as shown, not from the
    // scaled decode.
    const bool swaps = request.orientation >= 5;
    const std::uint32_t w = swaps ? request.sourceHeight : request.sourceWidth;
    const std::uint32_t h = swaps ? request.sourceWidth : request.sourceHeight;
    const auto [width, height] = storedSize(w, h);
    if (turned.width < width || turned.height < height)
        return BrandingError::unreadableImage;
    return resized(turned, width, height);
}

} // namespace velloc::settings::Branding
