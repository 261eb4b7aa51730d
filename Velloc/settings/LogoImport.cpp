// Logo import: an image file becomes an RGBA PNG of at most 900 pixels on its
// longer side, decoded in the logo decode helper (LogoSandbox.h). What the file is and the size it declares
// are read from its first bytes, and a size too large to decode is refused, before a decoder sees it. PNG is
// shrunk row by row as it is decoded, JPEG is decoded at the smallest scale that still covers the result and
// with its scans bounded; TIFF goes through the desktop's image loader, HEIC through its HEIF library (where
// installed), SVG and the first page of a PDF are drawn straight at their stored size.
#include "Velloc/settings/LogoImport.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/settings/ImageHeader.h"
#include "Velloc/settings/LogoSandbox.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>
#include <png.h>
#include <poppler.h>
#if VELLOC_HAVE_LIBHEIF
#include <libheif/heif.h>
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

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
// Encoders write a progressive JPEG in about ten scans (a dozen at most); every
// further scan
// makes the decoder walk the whole image again, so a small file with
// thousands of empty scans would keep it busy for minutes.
constexpr int maximumJPEGScans = 40;

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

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

// Box-filter reduction fed one source row at a time, so that a large image is
// shrunk as it is decoded and never held whole. Colours are weighted by their
// alpha so that transparent pixels do not darken the edges of what they
// surround. Only ever shrinks: each source row and column lands in exactly
// one output row and column.
class RowScaler {
  public:
    RowScaler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
              std::uint32_t height)
        : sourceHeight_(sourceHeight), column_(sourceWidth), sums_(std::size_t(width) * 4), counts_(width) {
        out_.width = width;
        out_.height = height;
        out_.rgba.resize(std::size_t(width) * height * 4);
        for (std::uint32_t x = 0, ox = 0; x < sourceWidth; ++x) {
            while (ox + 1 < width && x >= std::uint64_t(ox + 1) * sourceWidth / width)
                ++ox;
            column_[x] = ox;
        }
    }

    // The next source row, RGBA, sourceWidth pixels.
    void addRow(const std::uint8_t *row) {
        if (y_ >= sourceHeight_)
            return;
        for (std::size_t x = 0; x < column_.size(); ++x) {
            const std::uint8_t *p = row + x * 4;
            double *sum = &sums_[std::size_t(column_[x]) * 4];
            sum[0] += double(p[0]) * p[3];
            sum[1] += double(p[1]) * p[3];
            sum[2] += double(p[2]) * p[3];
            sum[3] += p[3];
            ++counts_[column_[x]];
        }
        ++y_;
        const bool lastOfBand = outY_ + 1 >= out_.height
                                    ? y_ == sourceHeight_
                                    : y_ >= std::uint64_t(outY_ + 1) * sourceHeight_ / out_.height;
        if (lastOfBand)
            flushRow();
    }

    Bitmap take() { return std::move(out_); }

  private:
    void flushRow() {
        std::uint8_t *q = &out_.rgba[std::size_t(outY_) * out_.width * 4];
        for (std::uint32_t x = 0; x < out_.width; ++x, q += 4) {
            const double *sum = &sums_[std::size_t(x) * 4];
            if (sum[3] > 0) {
                q[0] = std::uint8_t(std::lround(sum[0] / sum[3]));
                q[1] = std::uint8_t(std::lround(sum[1] / sum[3]));
                q[2] = std::uint8_t(std::lround(sum[2] / sum[3]));
            }
            q[3] = counts_[x] ? std::uint8_t(std::lround(sum[3] / double(counts_[x]))) : 0;
        }
        std::fill(sums_.begin(), sums_.end(), 0.0);
        std::fill(counts_.begin(), counts_.end(), 0);
        ++outY_;
    }

    std::uint32_t sourceHeight_;
    std::vector<std::uint32_t> column_;
    std::vector<double> sums_;
    std::vector<std::uint64_t> counts_;
    Bitmap out_;
    std::uint32_t y_ = 0;
    std::uint32_t outY_ = 0;
};

Bitmap resized(const Bitmap &source, std::uint32_t width, std::uint32_t height) {
    if (source.width == width && source.height == height)
        return source;
    RowScaler scaler(source.width, source.height, width, height);
    for (std::uint32_t y = 0; y < source.height; ++y)
        scaler.addRow(&source.rgba[std::size_t(y) * source.width * 4]);
    return scaler.take();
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

Result<Bitmap> storedPNG(const std::vector<std::uint8_t> &bytes) {
    PNGRead read;
    read.bytes = &bytes;
    read.pixelLimit = maximumSourcePixels;
    if (!decodePNGRows(read))
        return BrandingError::unreadableImage;
    return read.scaler->take();
}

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

#if VELLOC_HAVE_LIBHEIF
Result<Bitmap> storedHEIF(const std::vector<std::uint8_t> &bytes) {
    heif_context *context = heif_context_alloc();
    if (!context)
        return BrandingError::encodingFailed;
    Result<Bitmap> result = BrandingError::unreadableImage;
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // The size its boxes declare, checked before anything is decoded.
        const int declaredWidth = heif_image_handle_get_width(handle);
        const int declaredHeight = heif_image_handle_get_height(handle);
        if (declaredWidth > 0 && declaredHeight > 0 &&
            std::uint64_t(declaredWidth) * std::uint64_t(declaredHeight) <= maximumDecodedPixels &&
            heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                    .code == heif_error_Ok) {
            const int width = heif_image_get_width(image, heif_channel_interleaved);
            const int height = heif_image_get_height(image, heif_channel_interleaved);
            int stride = 0;
            const std::uint8_t *pixels =
                heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            if (pixels && width > 0 && height > 0 && stride >= width * 4 &&
                std::uint64_t(width) * std::uint64_t(height) <= maximumDecodedPixels) {
                const auto [outWidth, outHeight] = storedSize(std::uint32_t(width), std::uint32_t(height));
                RowScaler scaler(std::uint32_t(width), std::uint32_t(height), outWidth, outHeight);
                for (int y = 0; y < height; ++y)
                    scaler.addRow(pixels + std::size_t(y) * std::size_t(stride));
                result = scaler.take();
            }
        }
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}
#endif

// Vector drawings are drawn at their stored size: scaled up or down until the
// longer side is 900.
std::optional<std::pair<std::uint32_t, std::uint32_t>> vectorSize(double w, double h) {
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    const double s = std::min(double(maximumLogoSide) / w, double(maximumLogoSide) / h);
    return std::pair{std::uint32_t(std::max(std::round(w * s), 1.0)),
                     std::uint32_t(std::max(std::round(h * s), 1.0))};
}

// Cairo's premultiplied native-endian pixels as straight RGBA.
Bitmap fromSurface(cairo_surface_t *surface) {
    cairo_surface_flush(surface);
    Bitmap bitmap;
    bitmap.width = std::uint32_t(cairo_image_surface_get_width(surface));
    bitmap.height = std::uint32_t(cairo_image_surface_get_height(surface));
    bitmap.rgba.resize(std::size_t(bitmap.width) * bitmap.height * 4);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        const auto *row =
            reinterpret_cast<const std::uint32_t *>(data + std::size_t(y) * std::size_t(stride));
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
            const std::uint32_t argb = row[x];
            const std::uint32_t a = argb >> 24;
            std::uint8_t *q = &bitmap.rgba[(std::size_t(y) * bitmap.width + x) * 4];
            q[3] = std::uint8_t(a);
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = (argb >> (16 - 8 * c)) & 0xFF;
                q[c] = a ? std::uint8_t(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)) : 0;
            }
        }
    }
    return bitmap;
}

// A transparent surface of the stored size, drawn by `draw` (false: failed).
template <class Draw> Result<Bitmap> drawn(std::uint32_t width, std::uint32_t height, Draw draw) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return BrandingError::encodingFailed;
    }
    cairo_t *cr = cairo_create(surface);
    const bool ok = draw(cr) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    Result<Bitmap> result = BrandingError::unreadableImage;
    if (ok)
        result = fromSurface(surface);
    cairo_surface_destroy(surface);
    return result;
}

Result<Bitmap> storedSVG(const std::vector<std::uint8_t> &bytes) {
    // From memory, with no base file: the drawing cannot reach other files.
    RsvgHandle *handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), nullptr);
    if (!handle)
        return BrandingError::unreadableImage;
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength width{}, height{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                             &viewBox);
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
    GBytes *data = g_bytes_new_static(bytes.data(), bytes.size());
    PopplerDocument *document = poppler_document_new_from_bytes(data, nullptr, nullptr);
    g_bytes_unref(data);
    if (!document)
        return BrandingError::unreadableImage;
    Result<Bitmap> result = BrandingError::unreadableImage;
    PopplerPage *page =
        poppler_document_get_n_pages(document) > 0 ? poppler_document_get_page(document, 0) : nullptr;
    if (page) {
        double w = 0, h = 0;
        poppler_page_get_size(page, &w, &h);
        if (auto size = vectorSize(w, h))
            result = drawn(size->first, size->second, [&](cairo_t *cr) {
                cairo_scale(cr, size->first / w, size->second / h);
                poppler_page_render(page, cr);
                return true;
            });
        g_object_unref(page);
    }
    g_object_unref(document);
    return result;
}

// Enough of a file to hold its header: JPEG's size follows its Exif block,
// which may be up to 64 KiB long.
constexpr std::size_t headerBytes = 128 * 1024;

// The decode's bounds from what the first bytes declare; a bitmap whose size
// cannot be read here gets the default bounds.
LogoDecodeLimits limitsForHeader(const std::uint8_t *data, std::size_t size) {
    const auto header = readImageHeader(data, std::min(size, headerBytes));
    if (!header || std::uint64_t(header->width) * header->height > maximumSourcePixels)
        return defaultLogoDecodeLimits;
    return logoDecodeLimitsFor(std::uint64_t(header->width) * header->height);
}

} // namespace

bool readsHEIC() {
#if VELLOC_HAVE_LIBHEIF
    return heif_have_decoder_for_format(heif_compression_HEVC);
#else
    return false;
#endif
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> decodedPNGSize(const std::vector<std::uint8_t> &png) {
    auto bitmap = decodePNG(png, maximumDecodedPixels);
    if (!bitmap)
        return std::nullopt;
    return std::pair{bitmap->width, bitmap->height};
}

Result<std::vector<std::uint8_t>> normalizedPNGInThisProcess(const std::vector<std::uint8_t> &bytes) {
    if (bytes.size() > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    const auto header = readImageHeader(bytes.data(), bytes.size());
    if (!header)
        return BrandingError::unreadableImage;
    if (std::uint64_t(header->width) * header->height > maximumSourcePixels)
        return BrandingError::unreadableImage;
    Result<Bitmap> stored = BrandingError::unreadableImage;
    switch (header->format) {
    case ImageFormat::png:
        stored = storedPNG(bytes);
        break;
    case ImageFormat::jpeg:
        stored = storedJPEG(bytes);
        break;
    case ImageFormat::tiff:
        stored = storedTIFF(bytes, *header);
        break;
    case ImageFormat::heif:
#if VELLOC_HAVE_LIBHEIF
        if (readsHEIC())
            stored = storedHEIF(bytes);
#endif
        break;
    case ImageFormat::svg:
        stored = storedSVG(bytes);
        break;
    case ImageFormat::pdf:
        stored = storedPDF(bytes);
        break;
    }
    if (auto *error = std::get_if<BrandingError>(&stored))
        return *error;
    auto png = encodePNG(std::get<Bitmap>(stored));
    if (!png)
        return BrandingError::encodingFailed;
    return std::move(*png);
}

Result<std::vector<std::uint8_t>> normalizedPNGFromBytes(const std::vector<std::uint8_t> &bytes,
                                                         const LogoDecodeCancel *cancel) {
    if (bytes.size() > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    // The helper reads the image from a descriptor: a file in memory.
    const corvane::UniqueFd memory(::memfd_create("velloc-logo", MFD_CLOEXEC));
    if (!memory)
        return BrandingError::encodingFailed;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(memory.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return BrandingError::encodingFailed;
        written += std::size_t(n);
    }
    if (::lseek(memory.get(), 0, SEEK_SET) != 0)
        return BrandingError::encodingFailed;
    return decodeLogoInHelper(memory.get(), cancel, limitsForHeader(bytes.data(), bytes.size()));
}

Result<std::vector<std::uint8_t>> normalizedPNG(const fs::path &file, const LogoDecodeCancel *cancel) {
    // What the name points at is checked before it is opened: opening a FIFO
    // or a device would wait for a writer, or read without end.
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return BrandingError::unreadableImage;
    if (std::uint64_t(before.st_size) > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    // Non-blocking, in case the name was swapped for a FIFO meanwhile; what
    // was opened is checked again.
    const corvane::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return BrandingError::unreadableImage;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return BrandingError::unreadableImage;
    if (std::uint64_t(opened.st_size) > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    // The header's declared size sets the time the decode gets; the helper
    // then reads the open file itself, no further than the size limit.
    std::vector<std::uint8_t> head(headerBytes);
    const ssize_t got = ::pread(fd.get(), head.data(), head.size(), 0);
    const LogoDecodeLimits limits = limitsForHeader(head.data(), got > 0 ? std::size_t(got) : 0);
    return decodeLogoInHelper(fd.get(), cancel, limits);
}

} // namespace velloc::settings::Branding
