#include "Velloc/report/model/JSONStringLiteral.h"

#include "Corvane/storage/base/JSONString.h"
#include "Corvane/storage/base/UTF8.h"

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

std::string scriptStringLiteral(std::string_view text) {
    if (!corvane::isValidUTF8(text))
        return "''";
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 16);
    out += '\'';
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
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
    }
    out += '\'';
    return out;
}

} // namespace velloc
