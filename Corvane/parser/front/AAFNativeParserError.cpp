/*
 * Builds the three kinds of parser error, each with a full description for the base class and the
 * bare cause kept apart for text().
 */
#include "Corvane/parser/front/AAFNativeParserError.h"

namespace corvane {

AAFNativeParserError AAFNativeParserError::openFailed(std::string underlying) {
    // Composed before `underlying` is moved away. For "no document for token x" the description is
    // "Corvane-native parser open failed: no document for token x", while text() returns only the
    // part after the colon.
    std::string description = "Corvane-native parser open failed: " + underlying;
    return AAFNativeParserError(Kind::openFailed, std::move(description), std::move(underlying), {});
}

AAFNativeParserError AAFNativeParserError::walkerHardFailure(std::string reason) {
    std::string description = "Corvane-native walker hard failure: " + reason;
    return AAFNativeParserError(Kind::walkerHardFailure, std::move(description), std::move(reason), {});
}

AAFNativeParserError AAFNativeParserError::walkResultUndecodable(std::string underlying,
                                                                 std::string payloadPreview) {
    std::string description =
        "Corvane-native JSON bridge failed: " + underlying + ". Payload preview: " + payloadPreview;
    return AAFNativeParserError(Kind::walkResultUndecodable, std::move(description), std::move(underlying),
                                std::move(payloadPreview));
}

} // namespace corvane
