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
    std::string encoded = "[";
    for (const std::string &text : texts) {
        if (encoded.size() > 1)
            encoded += ',';
        if (!corvane::appendJSONString(encoded, text))
            return "[]";
    }
    encoded += ']';
    return jsonValueInScript(encoded);
}

std::string jsonValueInScript(std::string_view json) {
    if (!corvane::isValidUTF8(json))
        return "null";
    // "<" never occurs inside an escape of JSON text, only as itself.
    std::string out;
    out.reserve(json.size() + json.size() / 64 + 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '<') {
            out += "\\u003C";
        } else if (isLineSeparatorAt(json, i)) {
            out += lineSeparatorEscape(json, i);
            i += 2;
        } else {
            out += json[i];
        }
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
