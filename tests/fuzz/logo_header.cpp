// The logo import's first look at a file: format and declared size from any
// bytes, read only within them. A bitmap header it accepts always declares a
// size of at least one pixel each way, and the same bytes always give the same
// answer.
#include "Velloc/settings/ImageHeader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace velloc::settings;
    const auto header = readImageHeader(data, size);
    if (!header)
        return 0;
    const bool bitmap = header->format == ImageFormat::png || header->format == ImageFormat::jpeg ||
                        header->format == ImageFormat::tiff;
    if (bitmap && (header->width == 0 || header->height == 0))
        std::abort();
    if (!bitmap && (header->width != 0 || header->height != 0))
        std::abort();
    const auto again = readImageHeader(data, size);
    if (!again || again->format != header->format || again->width != header->width ||
        again->height != header->height)
        std::abort();
    return 0;
}
