#include "Velloc/report/ReportJSONText.h"

#include "Velloc/report/UTF8.h"

#include <charconv>
#include <numeric>

namespace velloc::report_json_text {

void appendText(std::string &out, std::string_view text) {
    if (!isValidUTF8(text))
        throw ReportJSONError("text is not valid UTF-8");
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(plainFrom, i - plainFrom));
        plainFrom = i + 1;
        // The escapes of the tree writer: the short forms where JSON has
        // them, "\u00XX" in lowercase for the other control characters; "/"
        // and everything from 0x7F up stay as they are.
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
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
            break;
        }
    }
    out.append(text.substr(plainFrom));
    out += '"';
}

void appendNumber(std::string &out, double number) {
    // The tree writer's own form (and its check) for the few doubles a report holds.
    out += report_json::dumpCompact(report_json::numberTree(number));
}

void appendInteger(std::string &out, std::int64_t number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

void appendUnsigned(std::string &out, std::uint64_t number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

std::vector<KeyOrder> sortedKeyOrder(const MemberCollector &members) {
    std::vector<std::size_t> positions(members.count());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    // std::string_view compares as unsigned bytes: the order the tree writer's keys take.
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
    std::vector<KeyOrder> order;
    order.reserve(positions.size());
    for (std::size_t position : positions) {
        std::string written;
        appendText(written, members[position].key);
        order.push_back({position, written + ":"});
    }
    return order;
}

} // namespace velloc::report_json_text
