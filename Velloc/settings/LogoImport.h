#pragma once
// Logo import: an image file becomes the stored logo, an RGBA PNG of at most
// 900 pixels on its longer side. The decoders (libpng, libjpeg, the desktop's
// image loader, libheif, librsvg, poppler and cairo) run in the logo decode
// helper (LogoSandbox.h); only that helper and the fuzz targets decode in
// their own process.
#include "Velloc/settings/Branding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace velloc::settings::Branding {

class LogoDecodeCancel;

// Whether HEIC photographs can be read here: the HEIF library and its HEVC
// decoder are optional on this desktop.
bool readsHEIC();

// The bytes of an RGBA PNG, at most 900 pixels on its longer side, made from
// the PNG, JPEG, TIFF, HEIC, SVG or PDF (first page) in `file`. Only a
// regular file is opened. The image is decoded in the logo decode helper,
// within a time and memory bound (LogoSandbox.h); `cancel` may stop it. Safe
// off the main thread: it touches no state.
Result<std::vector<std::uint8_t>> normalizedPNG(const std::filesystem::path &file,
                                                const LogoDecodeCancel *cancel = nullptr);
// The same from bytes already in memory.
Result<std::vector<std::uint8_t>> normalizedPNGFromBytes(const std::vector<std::uint8_t> &bytes,
                                                         const LogoDecodeCancel *cancel = nullptr);
// The decode itself, in this process and bounded only by its own checks: for
// the decode helper, which runs it under its limits, and the fuzz targets.
Result<std::vector<std::uint8_t>> normalizedPNGInThisProcess(const std::vector<std::uint8_t> &bytes);

} // namespace velloc::settings::Branding
