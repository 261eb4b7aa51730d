#include "support/EssenceBuilder.h"

#include <cmath>

using corvane::Bytes;

namespace velloc::test {

namespace {

void putLE(Bytes &out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putBE(Bytes &out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putID(Bytes &out, const std::string &id) {
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(i < id.size() ? static_cast<std::uint8_t>(id[i]) : ' ');
}

Bytes container(const char *magic, const char *form, const std::vector<Chunk> &chunks, bool littleEndian, bool pad) {
    Bytes body;
    putID(body, form);
    for (const Chunk &c : chunks) {
        putID(body, c.id);
        std::uint32_t size = c.declaredSize.value_or(static_cast<std::uint32_t>(c.body.size()));
        littleEndian ? putLE(body, size, 4) : putBE(body, size, 4);
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (pad && (c.body.size() & 1))
            body.push_back(0);
    }
    Bytes out;
    putID(out, magic);
    littleEndian ? putLE(out, body.size(), 4) : putBE(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

Bytes riffWave(const std::vector<Chunk> &chunks, bool pad) { return container("RIFF", "WAVE", chunks, true, pad); }

Chunk fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample) {
    Chunk c{"fmt ", {}, std::nullopt};
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
    putLE(c.body, formatTag, 2);                                        // wFormatTag
    putLE(c.body, channels, 2);                                         // nChannels
    putLE(c.body, sampleRate, 4);                                       // nSamplesPerSec
    putLE(c.body, static_cast<std::uint64_t>(sampleRate) * blockAlign, 4); // nAvgBytesPerSec
    putLE(c.body, blockAlign, 2);                                       // nBlockAlign
    putLE(c.body, bitsPerSample, 2);                                    // wBitsPerSample
    return c;
}

Chunk bextChunk(std::uint64_t timeReference) {
    Chunk c{"bext", Bytes(338, 0), std::nullopt}; // Description .. OriginationTime
    putLE(c.body, timeReference, 8);                // TimeReference (low, high)
    c.body.resize(602, 0);                          // Version, UMID, loudness, reserved
    return c;
}

Bytes formAiff(bool aifc, const std::vector<Chunk> &chunks) {
    return container("FORM", aifc ? "AIFC" : "AIFF", chunks, false, true);
}

Bytes extended80(double value) {
    Bytes out;
    if (value == 0) {
        out.assign(10, 0);
        return out;
    }
    const bool negative = value < 0;
    int exp2 = 0;
    double frac = std::frexp(std::fabs(value), &exp2); // value = frac * 2^exp2, frac in [0.5, 1)
    const std::uint16_t e = static_cast<std::uint16_t>(16382 + exp2);
    const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(frac, 64));
    putBE(out, e | (negative ? 0x8000 : 0), 2);
    putBE(out, m, 8);
    return out;
}

Chunk commChunk(std::uint16_t channels, std::uint16_t sampleSize, double sampleRate,
                std::optional<std::string> compressionType) {
    Chunk c{"COMM", {}, std::nullopt};
    putBE(c.body, channels, 2);   // numChannels
    putBE(c.body, 1000, 4);       // numSampleFrames
    putBE(c.body, sampleSize, 2); // sampleSize
    Bytes rate = extended80(sampleRate);
    c.body.insert(c.body.end(), rate.begin(), rate.end()); // sampleRate
    if (compressionType) {
        putID(c.body, *compressionType); // compressionType
        c.body.push_back(0);             // compressionName: empty pstring, padded
        c.body.push_back(0);
    }
    return c;
}

} // namespace velloc::test
