/*
 * Builds the identity block of a report: request number, UTC time stamp, app version and engine
 * revision. makeReportIdentity gathers the four, and it is the one place where a missing value
 * gets its substitute: "unknown" for the app version, the caller's fallback for the revision. The
 * revision comes from a small text file in the web resource folder, which counts only if it is
 * valid UTF-8 and not blank.
 */
#include "Velloc/report/ReportIdentity.h"

#include "Velloc/report/UTF8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velloc {

namespace {

// White space and line breaks: the space separators, the line and paragraph
// separators, tab through carriage return, and NEXT LINE.
bool isSpaceOrLineBreak(UChar32 c) {
    // Unicode classes these as control characters, so the category test below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Trims a text already known to be valid UTF-8.
std::string trimmed(const std::string &text) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isSpaceOrLineBreak(c))
            break;
        begin = next;
    }
    // Stops at `begin`, so text of nothing but spaces gives an empty string rather than a negative
    // length.
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (!isSpaceOrLineBreak(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::string> engineRevision(const std::filesystem::path &webResourceFolder) {
    // An empty folder would leave a bare file name, looked up in the current directory.
    if (webResourceFolder.empty())
        return std::nullopt;
    const std::filesystem::path file = webResourceFolder / "corvane-revision.txt";
    // With an error code the test returns false for a path it cannot look up, instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || !isValidUTF8(content))
        return std::nullopt;
    std::string revision = trimmed(content);
    if (revision.empty())
        return std::nullopt;
    return revision;
}

} // namespace

std::string internetDateTimeUTC(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970: half a second before the epoch becomes
    // 1969-12-31T23:59:59Z, and the time of day never turns negative.
    const auto seconds = floor<std::chrono::seconds>(instant);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

ReportIdentity makeReportIdentity(std::uint64_t requestID, const std::string &fallbackRevision,
                                  const std::optional<std::string> &appVersion,
                                  const std::filesystem::path &webResourceFolder) {
    return ReportIdentity{
        .requestID = requestID,
        .generatedAt = internetDateTimeUTC(std::chrono::system_clock::now()),
        .appVersion = appVersion.value_or("unknown"),
        .engineRevision = engineRevision(webResourceFolder).value_or(fallbackRevision),
    };
}

} // namespace velloc
