#pragma once
// The logo import's decoders, one per format family, each giving the image as
// it is stored: turned as its file says and shrunk (bitmaps) or drawn (SVG,
// PDF) to its stored size. They run in the logo decode helper only
// (LogoSandbox.h); each keeps within the bounds of LogoBitmap.h.
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/ImageHeader.h"
#include "Velloc/settings/LogoBitmap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velloc::settings::Branding {

// PNG, through libpng (LogoPNG.cpp), which also writes the stored logo.
Result<Bitmap> storedPNG(const std::vector<std::uint8_t> &bytes);
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap &bitmap);

// JPEG, through libjpeg, turned as its Exif block says (LogoJPEG.cpp).
Result<Bitmap> storedJPEG(const std::vector<std::uint8_t> &bytes);

// TIFF, through the desktop's image loader (LogoTIFF.cpp); `header` is what
// its first bytes declare, and what is decoded must match it.
Result<Bitmap> storedTIFF(const std::vector<std::uint8_t> &bytes, const ImageHeader &header);

// HEIC, through the HEIF library where it is installed (LogoHEIF.cpp);
// unreadable where it is not.
Result<Bitmap> storedHEIF(const std::vector<std::uint8_t> &bytes);

// SVG through librsvg and the first page of a PDF through poppler, drawn by
// cairo (LogoDrawings.cpp).
Result<Bitmap> storedSVG(const std::vector<std::uint8_t> &bytes);
Result<Bitmap> storedPDF(const std::vector<std::uint8_t> &bytes);

} // namespace velloc::settings::Branding
