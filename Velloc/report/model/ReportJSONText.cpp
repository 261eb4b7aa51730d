#include "Velloc/report/model/ReportJSONText.h"

#include "Corvane/storage/base/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velloc::report_json_text {

namespace {

constexpr std::uint64_t everyByte(unsigned char b) {
    return 0x0101010101010101ull * b;
}

// True when some byte of `word` is zero (exact: no false answer either way).
constexpr bool hasZeroByte(std::uint64_t word) {
    return ((word - everyByte(0x01)) & ~word & everyByte(0x80)) != 0;
}

// True when none of the eight bytes needs more than copying: all ASCII, none
// a control character, a quotation mark or a reverse solidus.
inline bool allPlain(std::uint64_t word) {
    if (!corvane::allASCII(word))
        return false;
    // With every byte below 0x80, adding 0x60 carries into the top bit exactly
    // for the bytes from 0x20 up, and never from one byte into the next.
    if (((word + everyByte(0x60)) & everyByte(0x80)) != everyByte(0x80))
        return false;
    return !hasZeroByte(word ^ everyByte('"')) && !hasZeroByte(word ^ everyByte('\\'));
}

std::uint64_t wordAt(const char *bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

#if defined(__SSE2__)
// True when none of the sixteen bytes at `bytes` needs more than copying.
bool allPlain16(const char *bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    // Compared as signed bytes, everything from 0x80 up is below 0x20 too.
    __m128i special = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
    return _mm_movemask_epi8(special) == 0;
}
#endif

// True when the whole text is copied as it is, the common case: names, times
// and ids. A text is read in blocks, the last one overlapping the one before.
bool allPlain(std::string_view text) {
    const char *bytes = text.data();
    const std::size_t n = text.size();
    if (n < 8)
        return std::all_of(bytes, bytes + n, [](char b) {
            const auto c = static_cast<unsigned char>(b);
            return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
        });
#if defined(__SSE2__)
    if (n >= 16) {
        for (std::size_t i = 0; n - i > 16; i += 16)
            if (!allPlain16(bytes + i))
                return false;
        return allPlain16(bytes + n - 16);
    }
#endif
    for (std::size_t i = 0; n - i > 8; i += 8)
        if (!allPlain(wordAt(bytes + i)))
            return false;
    return allPlain(wordAt(bytes + n - 8));
}

void appendEscape(TextOut &out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    // The escapes of the tree writer: the short forms where JSON has them,
    // "\u00XX" in lowercase for the other control characters; "/" and
    // everything from 0x7F up stay as they are.
    switch (c) {
    case '"':
        out.put(std::string_view("\\\""));
        break;
    case '\\':
        out.put(std::string_view("\\\\"));
        break;
    case '\b':
        out.put(std::string_view("\\b"));
        break;
    case '\f':
        out.put(std::string_view("\\f"));
        break;
    case '\n':
        out.put(std::string_view("\\n"));
        break;
    case '\r':
        out.put(std::string_view("\\r"));
        break;
    case '\t':
        out.put(std::string_view("\\t"));
        break;
    default: {
        const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
        out.put(std::string_view(escape, sizeof escape));
        break;
    }
    }
}

} // namespace

void TextOut::grow(std::size_t n) {
    // Steps that double a short text and are 64 KiB for a long one keep the
    // lengthening (and its zero fill) rare, and what is cut off at the end
    // small.
    out_.resize(size_ + std::max(n, std::clamp<std::size_t>(size_, 64, 65536)));
}

void appendText(TextOut &out, std::string_view text) {
    const std::size_t n = text.size();
    if (allPlain(text)) {
        char *at = out.room(n + 2);
        at[0] = '"';
        std::memcpy(at + 1, text.data(), n);
        at[n + 1] = '"';
        out.advance(n + 2);
        return;
    }
    // One pass checks the UTF-8 and escapes; a text that fails leaves the
    // output as it was.
    const std::size_t before = out.size();
    out.put('"');
    std::size_t plainFrom = 0;
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            if (allPlain(wordAt(text.data() + i))) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = corvane::wellFormedSequenceLength(text, i);
            if (length == 0) {
                out.truncate(before);
                throw ReportJSONError("text is not valid UTF-8");
            }
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.put(text.substr(plainFrom, i - plainFrom));
        appendEscape(out, c);
        plainFrom = ++i;
    }
    out.put(text.substr(plainFrom));
    out.put('"');
}

void appendText(std::string &out, std::string_view text) {
    TextOut writer(out);
    appendText(writer, text);
}

void appendNumber(TextOut &out, double number) {
    // The tree writer's own form (and its check) for the few doubles a report holds.
    out.put(report_json::dumpCompact(report_json::numberTree(number)));
}

void appendInteger(TextOut &out, std::int64_t number) {
    char *at = out.room(24);
    const auto result = std::to_chars(at, at + 24, number);
    out.advance(static_cast<std::size_t>(result.ptr - at));
}

void appendUnsigned(TextOut &out, std::uint64_t number) {
    char *at = out.room(24);
    const auto result = std::to_chars(at, at + 24, number);
    out.advance(static_cast<std::size_t>(result.ptr - at));
}

void RecordLayout::sort() {
    // std::string compares as unsigned bytes: the order the tree writer's keys take.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const LaidOutMember &a, const LaidOutMember &b) { return a.key < b.key; });
    for (LaidOutMember &member : members_) {
        std::string written = ",";
        appendText(written, member.key);
        member.written = written + ":";
    }
}

} // namespace velloc::report_json_text
