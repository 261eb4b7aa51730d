#include "Velloc/report/model/JSONStringLiteral.h"

#include "Corvane/storage/base/UTF8.h"

#include <nlohmann/json.hpp>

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

} // namespace

std::string jsonStringLiteral(std::string_view text) {
    // The report writer's form of the text (its escapes, lower-case hex,
    // everything else raw), with "/" and "<" escaped too, in one pass: the
    // preview quotes a long turnover's whole report, tens of MB, this way.
    if (!corvane::isValidUTF8(text))
        return "\"\"";
    static constexpr char hex[] = "0123456789abcdef";
    // The literal's size first, so that its text is written into one block.
    std::size_t size = text.size() + 2;
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ||
            c == '/')
            size += 1;
        else if (c == '<' || static_cast<unsigned char>(c) < 0x20)
            size += 5;
        else if (static_cast<unsigned char>(c) == 0xE2)
            size += 3; // at most: a line separator's escape
    }
    std::string out;
    out.reserve(size);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isLineSeparatorAt(text, i)) {
            out += lineSeparatorEscape(text, i);
            i += 2;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '/':
            out += "\\/";
            break;
        case '<':
            out += "\\u003C";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[static_cast<unsigned char>(c) >> 4];
                out += hex[static_cast<unsigned char>(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string jsonStringArray(const std::vector<std::string> &texts) {
    std::string encoded;
    try {
        encoded = nlohmann::json(texts).dump();
    } catch (const nlohmann::json::exception &) {
        return "[]";
    }
    // "<" never occurs inside an escape of the encoded form, only as itself.
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '<') {
            out += "\\u003C";
        } else if (isLineSeparatorAt(encoded, i)) {
            out += lineSeparatorEscape(encoded, i);
            i += 2;
        } else {
            out += encoded[i];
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
