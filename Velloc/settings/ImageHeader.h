#pragma once
// What a logo file is, from its first bytes: its format and, for bitmaps, the
// size its header declares. The import decides from this, before any decoder
// sees the file, whether it can read it and whether the declared size is one
// it may decode.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velloc::settings {

enum class ImageFormat { png, jpeg, tiff, heif, pdf, svg };

struct ImageHeader {
    ImageFormat format;
    // Declared pixel size; 0 by 0 for the vector formats (PDF, SVG) and for
    // HEIF, whose size its own library reads from the file's boxes.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// None when the bytes are no format the import reads, or a bitmap header is
// cut or declares a zero size. Reads only within `size`.
std::optional<ImageHeader> readImageHeader(const std::uint8_t *data, std::size_t size);

} // namespace velloc::settings
