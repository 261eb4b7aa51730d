#pragma once
// Test-only builders of essence fixtures: media-file heads as WAVE and AIFC
// descriptors keep them in their Summary property.
#include "Corvane/storage/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloc::test {

// One RIFF or IFF chunk: a four-character id and its body. `declaredSize`
// overrides the size field (to declare more or fewer bytes than the body).
struct Chunk {
    std::string id;
    corvane::Bytes body;
    std::optional<std::uint32_t> declaredSize;
};

// "RIFF" <size> "WAVE" followed by the chunks, little-endian sizes, each body
// padded to an even length unless `pad` is false.
corvane::Bytes riffWave(const std::vector<Chunk> &chunks, bool pad = true);
// The 16-byte PCM "fmt " body.
Chunk fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample);
// A broadcast-wave "bext" body (602 bytes) carrying `timeReference`.
Chunk bextChunk(std::uint64_t timeReference);

// "FORM" <size> "AIFF" or "AIFC" followed by the chunks, big-endian sizes.
corvane::Bytes formAiff(bool aifc, const std::vector<Chunk> &chunks);
// A "COMM" body: 18 bytes, plus the 4-byte compression type when given.
Chunk commChunk(std::uint16_t channels, std::uint16_t sampleSize, double sampleRate,
                std::optional<std::string> compressionType = std::nullopt);
// The big-endian 80-bit extended form of `value` (finite values only).
corvane::Bytes extended80(double value);

} // namespace velloc::test
