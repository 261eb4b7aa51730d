#pragma once
// Headers of DNxHD and DNxHR compressed frames: the prefix check, the
// compression ID, dimensions and bit depth, the coded frame size, the
// compression labels by ID, and the cutting of back-to-back frames.
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct DNXFrameHeader {
    int compressionID = 0;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    bool isInterlaced = false;
    std::optional<std::int64_t> frameSize;
    friend bool operator==(const DNXFrameHeader &, const DNXFrameHeader &) = default;
};

struct DNXFrameRange {
    DNXFrameHeader header;
    std::uint64_t begin = 0; // half-open [begin, end), from the buffer's first byte
    std::uint64_t end = 0;
    friend bool operator==(const DNXFrameRange &, const DNXFrameRange &) = default;
};

class DNXFrameError : public std::exception {
  public:
    enum class Kind { headerTooShort, unknownPrefix, unknownBitDepth, unsupported444 };

    static DNXFrameError headerTooShort(std::int64_t got) {
        return {Kind::headerTooShort, static_cast<std::uint64_t>(got)};
    }
    static DNXFrameError unknownPrefix(std::uint64_t prefix) { return {Kind::unknownPrefix, prefix}; }
    static DNXFrameError unknownBitDepth(int code) {
        return {Kind::unknownBitDepth, static_cast<std::uint64_t>(code)};
    }
    static DNXFrameError unsupported444() { return {Kind::unsupported444, 0}; }

    Kind kind() const noexcept { return kind_; }
    // The count of bytes given, the prefix value or the bit-depth code; 0 for unsupported444.
    std::uint64_t value() const noexcept { return value_; }
    // A short text for command-line output.
    const char *what() const noexcept override { return text_.c_str(); }

    friend bool operator==(const DNXFrameError &a, const DNXFrameError &b) {
        return a.kind_ == b.kind_ && a.value_ == b.value_;
    }

  private:
    DNXFrameError(Kind kind, std::uint64_t value);
    Kind kind_;
    std::uint64_t value_;
    std::string text_;
};

namespace DNXFrames {

inline constexpr std::size_t headerLength = 640;

// CID to the compression label's AUID text (AAF form, lowercase).
const std::map<int, std::string> &compressionAUIDsByCID();
// The CID of a compression label's AUID text, in either case; the label's
// version byte (the text's last two digits) is not compared.
std::optional<int> cid(std::string_view compressionAUID);
bool isValidPrefix(std::uint64_t prefix);
// None for an unknown CID, a missing dimension, or sizes whose arithmetic overflows.
std::optional<std::int64_t> frameSize(int compressionID, std::optional<std::int64_t> width,
                                      std::optional<std::int64_t> height);
DNXFrameHeader parseHeader(ByteView bytes);
std::vector<DNXFrameRange> frameRanges(ByteView bytes, std::optional<std::size_t> limit = std::nullopt);

} // namespace DNXFrames

} // namespace corvane
