#include "Velloc/report/model/JSONStringLiteral.h"

#include "Corvane/storage/base/JSONString.h"
#include "Corvane/storage/base/UTF8.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velloc {
namespace {

// U+2028 and U+2029 end a line in older script engines: the literals write
// them as escapes. Their UTF-8 is E2 80 A8 and E2 80 A9.
bool isLineSeparatorAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xE2 && at + 2 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) == 0x80 &&
           (static_cast<unsigned char>(text[at + 2]) == 0xA8 ||
            static_cast<unsigned char>(text[at + 2]) == 0xA9);
}

const char *lineSeparatorEscape(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
}

// Where the first byte from `from` on lies that the single-quoted form does
// not copy as it is, or the text's size: control characters, DEL, the
// apostrophe, the reverse solidus, "<", and 0xE2, which may start a line
// separator. Read sixteen bytes at a time.
std::size_t nextScriptCareByte(std::string_view text, std::size_t from) {
    const char *bytes = text.data();
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        // Unsigned: a byte is below 0x20 when its minimum with 0x1F is itself.
        __m128i care = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
        for (const char special : {'\x7F', '\'', '\\', '<', '\xE2'})
            care = _mm_or_si128(care, _mm_cmpeq_epi8(block, _mm_set1_epi8(special)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(care)))
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\' || c == '<' || c == 0xE2)
            return i;
    }
    return n;
}

constexpr corvane::JSONStringRule scriptRule{.notUTF8 = corvane::NotUTF8::refuse, .inScript = true};

} // namespace

std::string jsonStringLiteral(std::string_view text) {
    std::string out;
    // Room for a few escapes: the preview quotes a long turnover's whole
    // report, tens of MB, this way.
    out.reserve(text.size() + text.size() / 4 + 2);
    if (!corvane::appendJSONString(out, text, scriptRule))
        return "\"\"";
    return out;
}

std::string jsonStringArray(const std::vector<std::string> &texts) {
    // The page has always had "/" as itself in these lists.
    constexpr corvane::JSONStringRule listRule{
        .notUTF8 = corvane::NotUTF8::refuse, .inScript = true, .slashAsIs = true};
    std::size_t size = 2;
    for (const std::string &text : texts)
        size += text.size() + 3;
    std::string out;
    out.reserve(size);
    out += '[';
    for (const std::string &text : texts) {
        if (out.size() > 1)
            out += ',';
        if (!corvane::appendJSONString(out, text, listRule))
            return "[]";
    }
    out += ']';
    return out;
}

std::string jsonValueInScript(std::string_view json) {
    if (!corvane::isValidUTF8(json))
        return "null";
    // "<" never occurs inside an escape of JSON text, only as itself.
    std::string out;
    out.reserve(json.size() + json.size() / 64 + 16);
    // A part is megabytes of text with few of these bytes: copy the runs between them whole.
    for (std::size_t i = 0; i < json.size();) {
        const std::size_t care = std::min(json.find_first_of("<\xE2", i), json.size());
        out.append(json.data() + i, care - i);
        i = care;
        if (i == json.size())
            break;
        if (json[i] == '<') {
            out += "\\u003C";
        } else if (isLineSeparatorAt(json, i)) {
            out += lineSeparatorEscape(json, i);
            i += 2;
        } else {
            out += json[i];
        }
        ++i;
    }
    return out;
}

std::string scriptStringLiteral(std::string_view text) {
    if (!corvane::isValidUTF8(text))
        return "''";
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 16);
    out += '\'';
    static constexpr char hex[] = "0123456789ABCDEF";
    // Runs that need no care (nearly all of a report's JSON) are copied whole.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t care = nextScriptCareByte(text, i);
        out.append(text.data() + i, care - i);
        i = care;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || c == '<') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (isLineSeparatorAt(text, i)) {
            out += lineSeparatorEscape(text, i);
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '\'';
    return out;
}

} // namespace velloc
