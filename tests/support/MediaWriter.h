#pragma once
// Test-only writer of audio media files, byte by byte from the published
// layouts: RIFF/WAVE (little-endian chunks) and IFF AIFF/AIFC (big-endian
// chunks), with chunk sizes that may declare more than is written, and files
// written sparse so that a large declared layout costs no disk. OP-Atom MXF
// audio is built by MxfWriter.
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velloc::test::media {

// One chunk: a four-character id and its body. The size field holds
// `declaredSize` when given (the body may then be shorter, as in a cut file),
// else the body's length. An odd body is followed by one pad byte.
struct Chunk {
    std::string id;
    corvane::Bytes body;
    std::optional<std::uint32_t> declaredSize;
};

enum class Endian { little, big };

// The chunk's header (id, size) and body, padded to even length.
corvane::Bytes chunkBytes(const Chunk &chunk, Endian endian);

// "RIFF", size, form type ("WAVE"), chunks. The outer size counts the
// declared chunk sizes (capped at 0xFFFFFFFF).
corvane::Bytes riffFile(const std::vector<Chunk> &chunks, const std::string &formType = "WAVE");
// "FORM", size, form type ("AIFF" or "AIFC"), chunks, big-endian.
corvane::Bytes formFile(const std::vector<Chunk> &chunks, const std::string &formType);

// The WAVE format chunk.
struct WaveFormat {
    std::uint16_t formatTag = 1; // 1 PCM, 3 IEEE float, 0xFFFE extensible
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 48000;
    std::uint16_t bitsPerSample = 16;
    // Written as given; by default channels * whole bytes per sample.
    std::optional<std::uint16_t> blockAlign;
    // For the extensible form: float samples rather than PCM in the
    // sub-format GUID.
    bool extensibleFloat = false;
};
Chunk waveFormatChunk(const WaveFormat &format);

// AIFF "COMM": channels, sample frames, bits, the sample rate as an 80-bit
// extended float. With a compression type it is the AIFC form, followed by
// the type's name as a Pascal string.
Chunk aiffCommonChunk(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
                      std::uint32_t sampleRate = 48000,
                      const std::optional<std::string> &compressionType = std::nullopt);
// AIFF "SSND": offset 0, block size 0, then the samples.
Chunk soundDataChunk(const corvane::Bytes &samples, std::optional<std::uint32_t> declaredSize = std::nullopt);

// A file of `size` bytes holding `pieces` at their offsets and holes (which
// read as zeros and take no disk) elsewhere. A size of 0 ends the file after
// the last piece.
void writeSparseFile(const std::filesystem::path &path,
                     const std::vector<std::pair<std::uint64_t, corvane::Bytes>> &pieces,
                     std::uint64_t size = 0);
void writeFile(const std::filesystem::path &path, const corvane::Bytes &bytes);

} // namespace velloc::test::media
