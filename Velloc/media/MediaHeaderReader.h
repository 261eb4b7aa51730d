#pragma once
// Reads what a media file's own header declares: how many bytes of audio it
// claims, where they start and how many bytes one sample frame takes. Knows
// WAVE (RIFF), AIFF and AIFC (IFF "FORM") and OP-Atom MXF. Reading is
// bounded: the first 4096 bytes, offsets up to 16 MiB, at most 12 further
// reads per file. Every failure is "no header", never an error.
#include "Corvane/storage/base/Bytes.h"
#include "Velloc/media/MediaCheckModel.h"

#include <cstdint>
#include <optional>

namespace velloc {

// The state of one header read.
struct MediaHeaderReader {
    // Open for reading; the caller owns and closes it.
    int fd = -1;
    // The size of the open file, from fstat of `fd`.
    std::int64_t fileSize = 0;
    // The first bytes of the file, at most 4096.
    corvane::Bytes leadingBytes;
    // Reads made beyond the leading bytes.
    int extraReads = 0;
};

// The size of the file open on `fd`, from fstat of that descriptor (not of a
// path, which may name another file by the time it is read); none when fstat
// fails or the descriptor is not a regular file.
std::optional<std::int64_t> openFileSize(int fd);

// `fileSize` must be the size of the file open on `fd` (openFileSize).
std::optional<MediaHeader> readMediaHeader(int fd, std::int64_t fileSize);

std::optional<MediaHeaderReader> readLeadingBytes(int fd, std::int64_t fileSize);
// A range below 16 MiB and within the file; from the leading bytes when it
// lies in them, else one more read while fewer than 12 were made.
std::optional<corvane::Bytes> readHeaderRange(MediaHeaderReader &reader, std::int64_t offset,
                                              std::int64_t length);

std::optional<MediaHeader> parseWAVEHeader(MediaHeaderReader &reader);
std::optional<MediaHeader> parseAIFFHeader(MediaHeaderReader &reader);
std::optional<MediaHeader> parseMXFHeader(MediaHeaderReader &reader);

} // namespace velloc
