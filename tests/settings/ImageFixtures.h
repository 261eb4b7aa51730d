/*
 * One helper samples a caller's pixel function into a packed RGBA buffer, and both encoders
 * compress that buffer in memory, the JPEG one optionally adding a metadata block. The oversized
 * JPEG is a real encoded one patched afterwards, while the oversized PNG is assembled chunk by
 * chunk with its own checksums. Decoding goes the other way, so a test can compare single pixels
 * of a result. Nothing is shared between calls.
 */
#pragma once
// Small images made in memory for the logo import tests: PNG and JPEG from a
// pixel function, an EXIF orientation block, and files whose headers claim
// far more pixels than their bytes could hold.
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace velloc::test {

using Pixel = std::function<std::array<std::uint8_t, 4>(std::uint32_t x, std::uint32_t y)>;

inline std::vector<std::uint8_t> rgbaPixels(std::uint32_t w, std::uint32_t h, const Pixel &pixel) {
    // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion, which would wrap in 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto p = pixel(x, y);
            // Rows are packed without padding: with w = 3, pixel (2, 1) starts at byte (1 * 3 + 2)
            // * 4 = 20.
            std::memcpy(&rgba[(std::size_t(y) * w + x) * 4], p.data(), 4);
        }
    return rgba;
}

inline std::vector<std::uint8_t> makePNG(std::uint32_t w, std::uint32_t h, const Pixel &pixel) {
    const auto rgba = rgbaPixels(w, h, pixel);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A first pass without an output buffer only computes the encoded size; the second pass below
    // writes into a buffer of that size.
    png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot write the PNG fixture");
    bytes.resize(size);
    return bytes;
}

// An APP1 block holding only an orientation tag, big-endian or little-endian.
inline std::vector<std::uint8_t> exifOrientationBlock(int orientation, bool littleEndian = false) {
    // These six bytes come before the TIFF header, and offsets inside the block count from the
    // byte after them.
    std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](unsigned v) {
        if (littleEndian) {
            b.push_back(v & 0xFF);
            b.push_back(v >> 8);
        } else {
            b.push_back(v >> 8);
            b.push_back(v & 0xFF);
        }
    };
    // Built from two 16-bit halves, so both the halves and their bytes swap: 8 becomes 00 00 00 08
    // or 08 00 00 00.
    auto u32 = [&](unsigned v) {
        if (littleEndian) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        } else {
            u16(v >> 16);
            u16(v & 0xFFFF);
        }
    };
    b.push_back(littleEndian ? 'I' : 'M');
    b.push_back(littleEndian ? 'I' : 'M');
    u16(42);
    // The directory follows directly on the 8-byte header: two order marks, the 16-bit 42 and this
    // offset.
    u32(8);
    u16(1);      // one entry
    u16(0x0112); // orientation
    u16(3);      // SHORT
    u32(1);
    // A SHORT sits at the front of the 4-byte value field in either byte order, so the padding
    // comes after it: orientation 6 is 00 06 00 00 or 06 00 00 00.
    u16(unsigned(orientation));
    u16(0);
    u32(0); // no next IFD
    return b;
}

inline std::vector<std::uint8_t> makeJPEG(std::uint32_t w, std::uint32_t h, const Pixel &pixel,
                                          const std::vector<std::uint8_t> &app1 = {}) {
    const auto rgba = rgbaPixels(w, h, pixel);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before the compressor is created, since creation can
    // already report errors.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    // The input rows carry four bytes a pixel, but JPEG has no alpha, so the fourth is ignored.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // The defaults are chosen from the input colour space, which therefore has to be set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only between starting the compressor and writing the first row.
    if (!app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<std::uint8_t *>(&rgba[std::size_t(info.next_scanline) * w * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only once compression has finished. The library allocated the
    // buffer with malloc and leaves it to the caller, hence the copy and the free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// The CRC that PNG chunks use, worked out bit by bit without a table.
inline std::uint32_t crc32(const std::uint8_t *data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A valid PNG signature and header for a w by h RGBA image, followed by a few
// kilobytes of compressed zeros and the end chunk: a decompression bomb.
inline std::vector<std::uint8_t> pngBomb(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char *type, const std::vector<std::uint8_t> &data) {
        const std::uint32_t n = std::uint32_t(data.size());
        for (int s : {24, 16, 8, 0})
            b.push_back(std::uint8_t(n >> s));
        const std::size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        // The checksum covers the chunk's type and data but not its length, so it starts after the
        // four length bytes.
        const std::uint32_t crc = crc32(&b[start], b.size() - start);
        for (int s : {24, 16, 8, 0})
            b.push_back(std::uint8_t(crc >> s));
    };
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {w, h})
        for (int s : {24, 16, 8, 0})
            header.push_back(std::uint8_t(v >> s));
    // Eight bits a channel, colour type 6 (RGBA), then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    // A zlib stream of stored zeros stands in for the pixel data; the import
    // must never get this far.
    std::vector<std::uint8_t> idat{0x78, 0x01};
    // The 4096 bytes include the two header bytes; the whole file comes to 4153 bytes whatever
    // size it claims.
    idat.resize(4096, 0);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return b;
}

// A small real JPEG whose frame header is rewritten to claim w by h.
inline std::vector<std::uint8_t> jpegBomb(std::uint16_t w, std::uint16_t h) {
    auto bytes = makeJPEG(16, 16, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{1, 2, 3, 255};
    });
    // The search starts after the two-byte start marker, and its bound keeps i + 8 inside the
    // data. C0 marks a baseline frame, C2 a progressive one.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            // Marker, length and precision take the first five bytes, then height comes before
            // width, high byte first: 30000 is 75 30.
            bytes[i + 5] = std::uint8_t(h >> 8);
            bytes[i + 6] = std::uint8_t(h);
            bytes[i + 7] = std::uint8_t(w >> 8);
            bytes[i + 8] = std::uint8_t(w);
            return bytes;
        }
    throw std::runtime_error("no frame header in the JPEG fixture");
}

inline void writeBytes(const std::filesystem::path &file, const std::vector<std::uint8_t> &bytes) {
    // The temporary stream closes at the end of the statement, so the file is flushed before the
    // caller opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Decodes a PNG fully: width, height and RGBA pixels.
struct DecodedPNG {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t *at(std::uint32_t x, std::uint32_t y) const {
        // Points at four bytes, R, G, B, A, owned by this struct; x and y must lie inside the
        // image.
        return &rgba[(std::size_t(y) * width + x) * 4];
    }
};

inline DecodedPNG decodePNG(const std::vector<std::uint8_t> &bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw std::runtime_error("not a PNG");
    // Set between the two read calls: it makes the library convert any PNG to 8-bit RGBA, opaque
    // ones getting alpha 255, and the buffer size below depends on it.
    image.format = PNG_FORMAT_RGBA;
    DecodedPNG out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot decode the PNG");
    return out;
}

} // namespace velloc::test
