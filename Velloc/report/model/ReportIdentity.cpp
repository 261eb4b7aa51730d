/*
 * Stamps a report with its request number, the current UTC time, the application version and the
 * engine revision. The revision is read from disk on each call, with nothing cached, and a lookup
 * that yields no text gives way to the caller's fallback.
 */
#include "Velloc/report/model/ReportIdentity.h"

#include "Corvane/storage/base/ISODateTime.h"
#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/text/UnicodeText.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace velloc {

namespace {

std::optional<std::string> engineRevision(const std::filesystem::path &webResourceFolder) {
    if (webResourceFolder.empty())
        return std::nullopt;
    const std::filesystem::path file = webResourceFolder / "corvane-revision.txt";
    std::error_code error;
    // The error_code form turns a failed query into false, where the other overload would throw.
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || !corvane::isValidUTF8(content))
        return std::nullopt;
    // "a1b2\n" gives "a1b2"; a file of newlines alone ends up empty and counts as no revision.
    std::string revision = trimmedWhitespaceAndNewlines(content);
    if (revision.empty())
        return std::nullopt;
    return revision;
}

} // namespace

// Half a second before the epoch floors to second -1, where a plain duration_cast would give 0.
std::string internetDateTimeUTC(std::chrono::system_clock::time_point instant) {
    // The second the instant falls in: a fraction is dropped toward the past.
    return corvane::isoDateTimeUTC(std::chrono::floor<std::chrono::seconds>(instant));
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
