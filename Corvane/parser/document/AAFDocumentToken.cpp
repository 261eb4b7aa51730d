/*
 * Turns a file path into a short text handle. The path is cut to its last component without the
 * extension, converted to UTF-16, split into grapheme clusters with ICU and written back as UTF-8,
 * with each cluster either copied whole or replaced by one underscore. The result follows a fixed
 * prefix and the registration number. The functions share no state, and broken UTF-8 is replaced
 * rather than reported.
 */
#include "Corvane/parser/document/AAFDocumentToken.h"

#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <vector>

namespace corvane {

namespace {

std::u16string toUTF16(const std::string &utf8) {
    if (utf8.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // Every UTF-8 byte yields at most one UTF-16 unit.
    std::u16string out(utf8.size(), u'\0');
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()), &needed,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    // A name that fills the buffer exactly, such as plain ASCII, only raises ICU's not-terminated
    // warning, which U_FAILURE does not count. A real failure yields one U+FFFD, so the whole name
    // becomes "_".
    if (U_FAILURE(status))
        return u"\uFFFD";
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

void appendUTF8(std::string &out, const char16_t *units, int32_t count) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // Three bytes per unit are enough: a single unit needs at most three, and a surrogate pair
    // needs four for its two units.
    std::string part(static_cast<std::size_t>(count) * 3, '\0');
    u_strToUTF8WithSub(part.data(), static_cast<int32_t>(part.size()), &needed,
                       reinterpret_cast<const UChar *>(units), count, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        out += '_';
        return;
    }
    part.resize(static_cast<std::size_t>(needed));
    out += part;
}

// A cluster is classed by its first code point, as a base character carries
// the class of what is combined with it.
bool keepsCluster(UChar32 first) {
    if (first == u'-' || first == u'_')
        return true;
    if (u_hasBinaryProperty(first, UCHAR_ALPHABETIC))
        return true;
    return u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator *it) const { ubrk_close(it); }
};

} // namespace

std::string documentBaseName(const std::string &path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    // For an empty path end - 1 would wrap round, hence the 0. For "/a/Mix.aaf/" end is 10, the
    // slash is found at 2, and "Mix.aaf" remains.
    std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (begin >= end)
        return path.substr(0, end); // "/" or empty
    std::string name = path.substr(begin, end - begin);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
        name.resize(dot);
    return name;
}

std::string sanitizeTokenBaseName(const std::string &baseName) {
    std::u16string text = toUTF16(baseName);
    if (text.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads text in place, so text must stay unchanged and outlive it; being declared
    // first, it is destroyed last.
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> it(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.data()),
                  static_cast<int32_t>(text.size()), &status));
    std::string out;
    out.reserve(baseName.size());
    if (U_FAILURE(status) || !it) {
        // Without a break iterator, fall back to one code point at a time.
        for (std::size_t i = 0; i < text.size();) {
            UChar32 c;
            std::size_t start = i;
            // An "e" followed by a separate U+0301 gives "e_" here, because the mark is classed
            // alone; the cluster loop below keeps both.
            U16_NEXT(text.data(), i, text.size(), c);
            if (keepsCluster(c))
                appendUTF8(out, text.data() + start, static_cast<int32_t>(i - start));
            else
                out += '_';
        }
        return out;
    }
    int32_t start = ubrk_first(it.get());
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get())) {
        UChar32 first;
        U16_GET(text.data(), 0, start, static_cast<int32_t>(text.size()), first);
        if (keepsCluster(first))
            appendUTF8(out, text.data() + start, end - start);
        else
            out += '_';
    }
    return out;
}

// Counter 7 and "/a/Mix+Final 2.aaf" give "corvane-doc-7-Mix_Final_2". Files whose names sanitise
// alike still get different tokens as long as their counters differ.
AAFDocumentToken makeDocumentToken(std::int64_t counter, const std::string &path) {
    return AAFDocumentToken("corvane-doc-" + std::to_string(counter) + "-" +
                            sanitizeTokenBaseName(documentBaseName(path)));
}

} // namespace corvane
