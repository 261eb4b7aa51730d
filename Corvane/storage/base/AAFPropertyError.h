#pragma once
#include "Corvane/storage/base/CorvaneError.h"

#include <cstdint>
#include <string>

namespace corvane {

// The error of property streams, index streams, typed values and identifiers.
class AAFPropertyError : public CorvaneError {
  public:
    enum class Kind {
        truncatedStream,
        badPropertyHeader,
        badLength,
        invalidHex,
        unknownFormat,
        unsupportedStreamPath,
    };

    static AAFPropertyError truncatedStream(std::int64_t needed, std::int64_t available);
    static AAFPropertyError badPropertyHeader(std::uint8_t byteOrder);
    static AAFPropertyError badLength(std::int64_t expected, std::int64_t got, std::string kind);
    static AAFPropertyError invalidHex(std::string text);
    static AAFPropertyError unknownFormat(std::uint16_t value);
    static AAFPropertyError unsupportedStreamPath(std::string path);

    Kind kind() const noexcept { return kind_; }
    // truncatedStream: needed/available; badLength: expected/got;
    // badPropertyHeader and unknownFormat: the byte or value in `first`.
    std::int64_t first() const noexcept { return first_; }
    std::int64_t second() const noexcept { return second_; }
    // badLength's kind, invalidHex's text, unsupportedStreamPath's path.
    const std::string &text() const noexcept { return text_; }

  private:
    AAFPropertyError(Kind kind, std::string description, std::int64_t first, std::int64_t second,
                     std::string text)
        : CorvaneError(std::move(description)), kind_(kind), first_(first), second_(second),
          text_(std::move(text)) {}

    Kind kind_;
    std::int64_t first_ = 0;
    std::int64_t second_ = 0;
    std::string text_;
};

} // namespace corvane
