#include "Velloc/report/model/JSONStringLiteral.h"

#include "Corvane/storage/base/JSONString.h"
#include "Corvane/storage/base/UTF8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velloc {
namespace {

// How a text stands in a page's script, beside the JSON string rule: "<" (so
// nothing can close the script element or open markup) and U+2028 and U+2029
// (they end a line in older script engines, their UTF-8 is E2 80 A8 and
// E2 80 A9) are escaped. JSON text keeps everything else as it is; a
// single-quoted literal also escapes the apostrophe, the reverse solidus, the
// control characters and DEL, and writes its byte escapes as "\xHH".
enum class ScriptForm { jsonText, singleQuoted };

// Where the first byte from `from` on lies that `form` does not copy as it is,
// or the text's size; 0xE2 is looked at, as it may start a line separator.
// Read sixteen bytes at a time.
std::size_t nextCareByte(std::string_view text, std::size_t from, ScriptForm form) {
    const bool quoted = form == ScriptForm::singleQuoted;
    const char *bytes = text.data();
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        __m128i care = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')),
                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\xE2')));
        if (quoted) {
            // Unsigned: a byte is below 0x20 when its minimum with 0x1F is itself.
            care = _mm_or_si128(care, _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block));
            for (const char special : {'\x7F', '\'', '\\'})
                care = _mm_or_si128(care, _mm_cmpeq_epi8(block, _mm_set1_epi8(special)));
        }
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(care)))
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '<' || c == 0xE2 || (quoted && (c < 0x20 || c == 0x7F || c == '\'' || c == '\\')))
            return i;
    }
    return n;
}

// Appends UTF-8 `text` in `form`. Runs that need no care (nearly all of a
// report's JSON) are copied whole.
void appendInScript(std::string &out, std::string_view text, ScriptForm form) {
    const bool quoted = form == ScriptForm::singleQuoted;
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t care = nextCareByte(text, i, form);
        out.append(text.data() + i, care - i);
        i = care;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '<' && !quoted) {
            out += "\\u003C";
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || c == '<') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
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
    // In JSON text "<" and the separators occur only inside strings, as themselves.
    std::string out;
    out.reserve(json.size() + json.size() / 64 + 16);
    appendInScript(out, json, ScriptForm::jsonText);
    return out;
}

std::string scriptStringLiteral(std::string_view text) {
    if (!corvane::isValidUTF8(text))
        return "''";
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 16);
    out += '\'';
    appendInScript(out, text, ScriptForm::singleQuoted);
    out += '\'';
    return out;
}

} // namespace velloc
