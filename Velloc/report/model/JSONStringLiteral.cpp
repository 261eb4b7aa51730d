#include "Velloc/report/model/JSONStringLiteral.h"

#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/model/ReportJSON.h"

#include <nlohmann/json.hpp>

namespace velloc {

std::string jsonStringLiteral(std::string_view text) {
    // The report writer's own form of the text; it refuses text that is not UTF-8.
    std::string encoded;
    try {
        encoded = writeReportJSON(std::string(text));
    } catch (const ReportJSONError &) {
        return "\"\"";
    }
    // "/" and "<" never occur inside an escape of the encoded form, only as
    // themselves, so replacing them keeps the literal valid and its value.
    if (encoded.find_first_of("/<") == std::string::npos)
        return encoded;
    std::string out;
    out.reserve(encoded.size() + 64);
    for (const char c : encoded) {
        if (c == '/')
            out += "\\/";
        else if (c == '<')
            out += "\\u003C";
        else
            out += c;
    }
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
    for (const char c : encoded) {
        if (c == '<')
            out += "\\u003C";
        else
            out += c;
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
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 end a line in older script engines.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '\'';
    return out;
}

} // namespace velloc
