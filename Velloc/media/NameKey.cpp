/*
 * Turns names into keys under which different Unicode spellings compare equal: "é" as one code
 * point and as "e" with a combining accent give the same bytes. nameKey builds on composedName and
 * adds lower-casing on request. Text that cannot be converted comes back unchanged.
 */
#include "Velloc/media/NameKey.h"
#include "Corvane/storage/base/UTF8.h"

#include <climits>
#include <cstdint>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace velloc {

namespace {

// Text ICU can take: UTF-8 whose length fits its 32-bit lengths.
bool readableByICU(std::string_view text) {
    // The length limit also keeps the casts to int32_t below from overflowing.
    return text.size() <= static_cast<std::size_t>(INT32_MAX) && corvane::isValidUTF8(text);
}

std::string toUTF8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string composedName(std::string_view name) {
    if (!readableByICU(name))
        return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(name);
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    if (nfc->isNormalized(text, status) && U_SUCCESS(status))
        return std::string(name);
    // ICU calls do nothing when handed a failed status, so an error from isNormalized must be
    // cleared first.
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status))
        return std::string(name);
    return toUTF8(composed);
}

std::string nameKey(std::string_view name, bool caseInsensitive) {
    std::string composed = composedName(name);
    if (!caseInsensitive || !readableByICU(composed))
        return composed;
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(composed.data(), static_cast<std::int32_t>(composed.size())));
    // The root locale keeps keys independent of the user's language; Turkish rules would lower "I"
    // to a dotless "ı".
    text.toLower(icu::Locale::getRoot());
    return toUTF8(text);
}

} // namespace velloc
