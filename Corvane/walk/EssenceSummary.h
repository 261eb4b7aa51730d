#pragma once
// Readers of the media-file head that WAVE and AIFC descriptors keep in their
// Summary property: the RIFF "fmt " chunk, the AIFF/AIFC "COMM" chunk and the
// broadcast-wave time reference. Pure functions; every read is bounds-checked.
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace corvane {

struct WaveFacts {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t formatTag = 0;
    friend bool operator==(const WaveFacts &, const WaveFacts &) = default;
};

using FourCC = std::array<std::uint8_t, 4>;

struct AIFFFacts {
    std::uint16_t channels = 0;
    std::int64_t sampleRate = 0;
    std::uint16_t sampleSize = 0;
    std::optional<FourCC> compressionType; // AIFC only
    friend bool operator==(const AIFFFacts &, const AIFFFacts &) = default;
};

// Channels, rate, sample size and format tag from the first "fmt " chunk of a
// RIFF/WAVE head; absent when the head does not fit the buffer or the chunk,
// within its declared size, does not hold its fields.
std::optional<WaveFacts> parseRIFFFormat(ByteView bytes);

// Channels, sample size, rate and (AIFC only) compression type from the first
// "COMM" chunk of a FORM/AIFF or FORM/AIFC head; absent when it does not fit
// the buffer or its declared size.
std::optional<AIFFFacts> parseAIFFCommon(ByteView bytes);

// The big-endian IEEE 754 80-bit extended value at `offset`, truncated toward
// zero; 0 when fewer than 10 bytes remain, for magnitudes below 1, and for
// infinities and NaN. Magnitudes from 2^63 up wrap (never fail).
std::int64_t extended80ToInt(ByteView bytes, std::uint64_t offset);

// The TimeReference of the first "bext" chunk of a RIFF/WAVE head, found by
// walking the chunks from the first one on; absent when the head is not
// RIFF/WAVE, no chunk is called "bext", or the chunk's body, within its
// declared size and the buffer, does not reach the field.
std::optional<std::int64_t> bextTimeReference(ByteView bytes);

// Whether the four bytes "bext" stand anywhere in the buffer.
bool containsBext(ByteView bytes);

// WAVE format tags of floating-point samples (IEEE float).
const std::array<std::uint16_t, 1> &floatWaveFormatTags();
// AIFC compression types of floating-point samples, in the order
// "fl32", "FL32", "fl64", "FL64".
const std::array<FourCC, 4> &floatAIFCCompressionTypes();

bool isFloatWaveFormatTag(std::uint16_t tag);
bool isFloatAIFCCompressionType(const FourCC &type);

} // namespace corvane
