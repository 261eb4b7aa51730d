/*
 * Shrinks RGBA images by averaging each block of source pixels into one output pixel. Rows must
 * arrive top to bottom: each one adds to running sums per output column, and the row that
 * completes a band writes one output row and clears the sums. The result is whole only after the
 * last source row.
 */
#include "Velloc/settings/LogoBitmap.h"

#include "Velloc/settings/Branding.h"

#include <algorithm>
#include <cmath>

namespace velloc::settings::Branding {

std::pair<std::uint32_t, std::uint32_t> storedSize(std::uint32_t w, std::uint32_t h) {
    // The tighter side sets the scale: 1800 by 1200 gives min(0.5, 0.75), so 900 by 600.
    const double s = std::min(double(maximumLogoSide) / w, double(maximumLogoSide) / h);
    const double scale = s < 1 ? s : 1;
    // A very thin image keeps at least one pixel: 9000 by 3 becomes 900 by 1, not 900 by 0.
    return {std::uint32_t(std::max(std::round(w * scale), 1.0)),
            std::uint32_t(std::max(std::round(h * scale), 1.0))};
}

RowScaler::RowScaler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                     std::uint32_t height)
    : sourceHeight_(sourceHeight), column_(sourceWidth), sums_(std::size_t(width) * 4), counts_(width) {
    out_.width = width;
    out_.height = height;
    out_.rgba.resize(std::size_t(width) * height * 4);
    for (std::uint32_t x = 0, ox = 0; x < sourceWidth; ++x) {
        // Five columns into two split at 5 / 2 = 2: columns 0 and 1 go left, 2 to 4 right. The
        // product is 64-bit so it cannot wrap.
        while (ox + 1 < width && x >= std::uint64_t(ox + 1) * sourceWidth / width)
            ++ox;
        column_[x] = ox;
    }
}

void RowScaler::addRow(const std::uint8_t *row) {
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

void RowScaler::flushRow() {
    std::uint8_t *q = &out_.rgba[std::size_t(outY_) * out_.width * 4];
    for (std::uint32_t x = 0; x < out_.width; ++x, q += 4) {
        const double *sum = &sums_[std::size_t(x) * 4];
        // Opaque red beside a clear pixel gives red 255 at alpha 128; a wholly clear block stays
        // zero, avoiding division by zero.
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

Bitmap resized(const Bitmap &source, std::uint32_t width, std::uint32_t height) {
    if (source.width == width && source.height == height)
        return source;
    RowScaler scaler(source.width, source.height, width, height);
    for (std::uint32_t y = 0; y < source.height; ++y)
        scaler.addRow(&source.rgba[std::size_t(y) * source.width * 4]);
    return scaler.take();
}

} // namespace velloc::settings::Branding
