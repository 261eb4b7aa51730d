#include "Velloc/report/JSONStringLiteral.h"

#include "Velloc/report/ReportJSON.h"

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

} // namespace velloc
