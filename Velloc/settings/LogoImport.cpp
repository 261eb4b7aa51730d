// Logo import: an image file becomes an RGBA PNG of at most 900 pixels on its
// longer side, decoded in the logo decode helper (LogoSandbox.h). What the
// file is and the size it declares are read from its first bytes, and a size
// too large to decode is refused, before a decoder sees it; the decoders, one
// per format family, are in LogoDecoders.h. This program itself reads only
// headers.
#include "Velloc/settings/LogoImport.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/settings/ImageHeader.h"
#include "Velloc/settings/LogoDecoders.h"
#include "Velloc/settings/LogoSandbox.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velloc::settings::Branding {
namespace {

namespace fs = std::filesystem;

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

Result<std::vector<std::uint8_t>> normalizedPNGInThisProcess(const std::vector<std::uint8_t> &bytes) {
    if (bytes.size() > maximumSourceBytes)
        return BrandingError::fileTooLarge;
    const auto header = readImageHeader(bytes.data(), bytes.size());
    if (!header)
        return BrandingError::unreadableImage;
    if (std::uint64_t(header->width) * header->height > maximumSourcePixels)
        return BrandingError::imageTooLarge;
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
        if (readsHEIC())
            stored = storedHEIF(bytes);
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
