#include "Velloc/report/JSONStringLiteral.h"

#include <nlohmann/json.hpp>

namespace velloc {

std::string jsonStringLiteral(std::string_view text) {
    std::string encoded;
    try {
        encoded =
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception &) {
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

} // namespace velloc
