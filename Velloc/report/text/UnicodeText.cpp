/*
 * Trims, case-maps, normalizes and compares UTF-8 texts through ICU, taking and returning plain
 * bytes. ASCII texts skip ICU in case mapping, normalization and comparison, with the same result.
 * Other texts must fit ICU's 32-bit offsets and, for mapping and normalizing, be valid UTF-8; one
 * that does not comes back as an unchanged copy. Comparison rests on normalization, and the
 * optional-text trimming on the plain one.
 */
#include "Velloc/report/text/UnicodeText.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Corvane/storage/base/UTF8.h"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace velloc {

namespace {

bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// ICU's offsets are int32_t; longer texts are left as they are rather than
// cut.
bool fitsICU(std::string_view text) {
    return text.size() <= static_cast<std::size_t>(INT32_MAX);
}

// ICU owns the instance and shares it, so callers must not delete it. Null when ICU cannot supply
// its normalization data.
const icu::Normalizer2 *nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

} // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    if (!fitsICU(text))
        return std::string(text);
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        // An ill-formed sequence gives a negative c and ends the trimming. begin moves only after
        // a whole white space character: a space and then U+00A0 (two bytes) take it from 0 to 1
        // to 3.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // Bounded by begin, so the backward step never enters what the first loop removed. In a
        // text of white space alone begin has already reached length, and the result is empty.
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

namespace {

// Validity is checked first because fromUTF8 would replace ill-formed bytes with U+FFFD instead of
// keeping them. The map edits the UTF-16 text in place and may change its length.
template <class Map> std::string caseMapped(std::string_view text, Map map) {
    if (!fitsICU(text) || !corvane::isValidUTF8(text))
        return std::string(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    map(u);
    std::string out;
    u.toUTF8String(out);
    return out;
}

} // namespace

std::string lowercased(std::string_view text) {
    if (isASCII(text))
        return corvane::lowercasedASCII(text);
    // The root locale keeps the result independent of the process's default; under a Turkish one
    // "I" would become a dotless "ı".
    return caseMapped(text, [](icu::UnicodeString &u) { u.toLower(icu::Locale::getRoot()); });
}

std::string uppercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char &c : out)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    return caseMapped(text, [](icu::UnicodeString &u) { u.toUpper(icu::Locale::getRoot()); });
}

std::string normalizedNFC(std::string_view text) {
    // ASCII is always in NFC; so is anything ICU confirms is.
    if (isASCII(text) || !fitsICU(text) || !corvane::isValidUTF8(text))
        return std::string(text);
    const icu::Normalizer2 *n = nfc();
    if (!n)
        return std::string(text);
    const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (n->isNormalizedUTF8(piece, status) && U_SUCCESS(status))
        return std::string(text);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    // ICU calls do nothing when handed a failed status, so an error from the check above must be
    // cleared before normalizing.
    status = U_ZERO_ERROR;
    n->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status))
        return std::string(text);
    return out;
}

// Both sides are normalized unless both are ASCII: "é" as U+00E9 and as "e" with U+0301 both
// become the bytes C3 A9 and compare equal. Texts that are not UTF-8 take part with their raw
// bytes.
std::strong_ordering textOrderCompare(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b))
        return a.compare(b) <=> 0;
    const std::string na = normalizedNFC(a);
    const std::string nb = normalizedNFC(b);
    // std::string compares as unsigned bytes (char_traits<char>::lt).
    return std::string_view(na).compare(nb) <=> 0;
}

std::optional<std::string> trimmedOrNil(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string trimmed = trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

std::optional<std::string> joinedNonNil(const std::optional<std::string> &first,
                                        const std::optional<std::string> &second) {
    // Presence alone counts, not content: an empty first text with "B" gives " - B".
    if (first && second)
        return *first + " - " + *second;
    if (first)
        return first;
    return second;
}

} // namespace velloc
