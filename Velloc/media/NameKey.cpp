#include "Velloc/media/NameKey.h"

#include <climits>
#include <cstdint>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace velloc {

namespace {

bool isValidUTF8(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string toUTF8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string composedName(std::string_view name) {
    if (!isValidUTF8(name))
        return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(name);
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    if (nfc->isNormalized(text, status) && U_SUCCESS(status))
        return std::string(name);
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status))
        return std::string(name);
    return toUTF8(composed);
}

std::string nameKey(std::string_view name, bool caseInsensitive) {
    std::string composed = composedName(name);
    if (!caseInsensitive || !isValidUTF8(composed))
        return composed;
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(composed.data(), static_cast<std::int32_t>(composed.size())));
    text.toLower(icu::Locale::getRoot());
    return toUTF8(text);
}

} // namespace velloc
