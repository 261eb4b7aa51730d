// Curve evaluation and offset-map integration over arbitrary control points:
// never a crash, never a non-number out. Values and times come straight from
// the input bytes (any double, NaN and infinities included) for value(); for
// generate() the point times are kept small so that one input stays fast.
#include "Corvane/parser/document/AAFOffsetMap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace corvane;

namespace {

struct Reader {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t offset = 0;
    template <typename T> T take() {
        T value{};
        if (size - offset >= sizeof(T)) {
            std::memcpy(&value, data + offset, sizeof(T));
            offset += sizeof(T);
        } else {
            offset = size;
        }
        return value;
    }
    bool done() const { return offset >= size; }
};

void check(std::optional<double> v) {
    if (v && std::isnan(*v))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Reader in{data, size};
    const auto interpolation = static_cast<AAFEnvelopeInterpolation>(in.take<std::uint8_t>() % 4);
    const bool smallTimes = in.take<std::uint8_t>() & 1;
    std::vector<AAFEnvelopePoint> points;
    while (!in.done() && points.size() < 16) {
        AAFEnvelopePoint p;
        p.time = smallTimes ? in.take<std::int8_t>() / 4.0 : in.take<double>();
        p.value = in.take<double>();
        p.inTangentPos = in.take<double>();
        p.inTangentVal = in.take<double>();
        p.outTangentPos = in.take<double>();
        p.outTangentVal = in.take<double>();
        points.push_back(p);
    }
    for (double x : {-1.0, 0.0, 0.25, 1.0, 3.5, 1e300, std::nan("")})
        check(AAFEnvelope::value(x, points, interpolation));
    for (const auto &p : points)
        check(AAFEnvelope::value(p.time, points, interpolation));
    if (smallTimes) {
        auto map = AAFOffsetMap::generate(points, interpolation, 0.0, -8, std::optional<std::int64_t>(40));
        if (map)
            for (const auto &entry : *map)
                if (std::isnan(entry.offset) || std::isnan(entry.time))
                    std::abort();
    }
    return 0;
}
