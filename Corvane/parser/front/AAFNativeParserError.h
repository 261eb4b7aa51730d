#pragma once
// The parser facade's error. `inspect` never throws it; the parse-only entry
// and the essence queries do.
#include "Corvane/storage/base/CorvaneError.h"

#include <string>

namespace corvane {

class AAFNativeParserError : public CorvaneError {
  public:
    enum class Kind { openFailed, walkerHardFailure, walkResultUndecodable };

    static AAFNativeParserError openFailed(std::string underlying);
    static AAFNativeParserError walkerHardFailure(std::string reason);
    static AAFNativeParserError walkResultUndecodable(std::string underlying, std::string payloadPreview);

    Kind kind() const noexcept { return kind_; }
    // The underlying text of openFailed and walkResultUndecodable, the reason of walkerHardFailure.
    const std::string &text() const noexcept { return text_; }
    const std::string &payloadPreview() const noexcept { return payloadPreview_; }

  private:
    AAFNativeParserError(Kind kind, std::string description, std::string text, std::string preview)
        : CorvaneError(std::move(description)), kind_(kind), text_(std::move(text)),
          payloadPreview_(std::move(preview)) {}

    Kind kind_;
    std::string text_;
    std::string payloadPreview_;
};

} // namespace corvane
