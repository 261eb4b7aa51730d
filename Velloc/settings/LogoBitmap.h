#pragma once
// The logo import's decoded images and what its decoders share: the bounds on
// what a header may declare and on what may be decoded at once, the size an
// image is stored at, and the scaler that shrinks an image row by row as it
// is decoded. Used inside the import only; LogoImport.h is its interface.
#include <cstdint>
#include <utility>
#include <vector>

namespace velloc::settings::Branding {

// What a header may declare: enough for any camera, far below what a small
// file that claims a huge image would make us allocate.
inline constexpr std::uint64_t maximumSourcePixels = 100'000'000;
// What may be decoded into memory at once (4 bytes a pixel: 96 MiB).
inline constexpr std::uint64_t maximumDecodedPixels = 24ull * 1024 * 1024;

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The stored size for an image of w by h pixels as shown: bitmaps are only
// ever shrunk, so that the longer side is at most 900.
std::pair<std::uint32_t, std::uint32_t> storedSize(std::uint32_t w, std::uint32_t h);

// Box-filter reduction fed one source row at a time, so that a large image is
// shrunk as it is decoded and never held whole. Colours are weighted by their
// alpha so that transparent pixels do not darken the edges of what they
// surround. Only ever shrinks: each source row and column lands in exactly
// one output row and column.
class RowScaler {
  public:
    RowScaler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
              std::uint32_t height);

    // The next source row, RGBA, sourceWidth pixels.
    void addRow(const std::uint8_t *row);

    Bitmap take() { return std::move(out_); }

  private:
    void flushRow();

    std::uint32_t sourceHeight_;
    std::vector<std::uint32_t> column_;
    std::vector<double> sums_;
    std::vector<std::uint64_t> counts_;
    Bitmap out_;
    std::uint32_t y_ = 0;
    std::uint32_t outY_ = 0;
};

// The bitmap shrunk to width by height (itself when that is its size).
Bitmap resized(const Bitmap &source, std::uint32_t width, std::uint32_t height);

} // namespace velloc::settings::Branding
