/*
 * Holds the text rules that the summaries share: cleaning text to one line, formatting sizes,
 * counts and dates, and joining blocks of lines. Incoming text is converted to UTF-16 for ICU,
 * walked by user-perceived character and converted back to UTF-8. Formatting uses a fixed POSIX
 * English locale, so the output does not vary with the user's settings. The one piece of changing
 * shared state is a break iterator kept per thread, which each walk resets before use.
 */
#include "Velloc/report/summaries/SummaryText.h"

#include "Velloc/report/summaries/MediaIssueLines.h"

#include <unicode/brkiter.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <memory>

namespace velloc {

namespace {

// Summaries read the same on every machine: fixed English forms, whatever
// the user's own locale says.
const icu::Locale &posixLocale() {
    // Built on first use and then shared; the language makes that first construction safe across
    // threads.
    static const icu::Locale locale("en_US_POSIX");
    return locale;
}

// ICU replaces malformed UTF-8 with U+FFFD instead of failing, so damaged names still come through
// as text.
icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A character-boundary iterator per thread; null when ICU cannot make one.
icu::BreakIterator *characterBreaks() {
    // Kept per thread because an iterator carries its text and position. For the same reason a
    // visitor must not start another walk on its own thread, as that would move the iterator under
    // the outer loop.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Calls `visit(start, end)` for each user-perceived character of `text`; one
// per code point when no boundary iterator could be made.
template <class Visit> void forEachCharacter(const icu::UnicodeString &text, Visit visit) {
    if (icu::BreakIterator *breaks = characterBreaks()) {
        // Replaces the text left from the previous walk. `text` must stay unchanged until the loop
        // ends, since the boundaries are offsets into it.
        breaks->setText(text);
        for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
             start = end, end = breaks->next()) {
            if (!visit(start, end))
                return;
        }
        return;
    }
    for (int32_t start = 0; start < text.length();) {
        // Steps by code point, so a surrogate pair is never split.
        const int32_t end = text.moveIndex32(start, 1);
        if (!visit(start, end))
            return;
        start = end;
    }
}

// 0x0A to 0x0D covers LF, VT, FF and CR; the others are NEL and the Unicode line and paragraph
// separators.
bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// What a single line cannot hold: line breaks, tabs, and control and format
// characters (Cc, Cf), judged by a character's first scalar.
bool breaksLine(UChar32 c) {
    // U+2028 and U+2029 have categories of their own, so the control and format test below would
    // let them through.
    if (isLineBreak(c) || c == 0x09)
        return true;
    const auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isSpaceOrTab(UChar32 c) {
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isSpaceOrLineBreak(UChar32 c) {
    return isSpaceOrTab(c) || isLineBreak(c);
}

// Narrows the half-open range [begin, end) from both sides by whole code points. When everything
// is dropped the two meet and the result is empty.
template <class Predicate> icu::UnicodeString trimmed(const icu::UnicodeString &text, Predicate drop) {
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end && drop(text.char32At(begin)))
        begin = text.moveIndex32(begin, 1);
    while (end > begin) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!drop(text.char32At(previous)))
            break;
        end = previous;
    }
    return icu::UnicodeString(text, begin, end - begin);
}

// Gives an empty string if ICU cannot build the formatter. An unknown zone name does not fail: ICU
// then supplies a zone that behaves as GMT.
std::string formatDate(SummaryDate date, std::string_view timeZone, const char *pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(pattern, -1, US_INV), posixLocale(), status);
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone, so it is not deleted here.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(fromUTF8(timeZone)));
    // UDate is a count of milliseconds held in a double, hence the conversion; finer precision is
    // dropped.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch());
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(milliseconds.count()), out);
    return toUTF8(out);
}

// The exact count with "," every three digits. The POSIX locale's own decimal
// pattern has no grouping, so grouping is switched on here.
std::string groupedCount(std::int64_t count) {
    UErrorCode status = U_ZERO_ERROR;
    auto symbols = std::make_unique<icu::DecimalFormatSymbols>(posixLocale(), status);
    if (U_SUCCESS(status)) {
        symbols->setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, icu::UnicodeString(u','));
        // The format takes ownership of the symbols, hence release(). 1234567 comes out as
        // "1,234,567"; if any ICU step fails, the plain digits are returned below.
        icu::DecimalFormat formatter(icu::UnicodeString(u"#,##0"), symbols.release(), status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString out;
            formatter.format(static_cast<int64_t>(count), out);
            if (!out.isEmpty())
                return toUTF8(out);
        }
    }
    return std::to_string(count);
}

} // namespace

// Each character that breaks a line becomes a space, unless a space was just written: "A\t\nB"
// gives "A B". Ordinary spaces are copied as they stand, so a run of them is not shortened.
std::string singleLine(std::string_view text) {
    const icu::UnicodeString input = fromUTF8(text);
    icu::UnicodeString out;
    bool lastWasSpace = false;
    forEachCharacter(input, [&](int32_t start, int32_t end) {
        // Only the first scalar of a character is tested. A joiner inside an emoji sequence is a
        // format character too, but it is not first, so the sequence survives whole.
        if (breaksLine(input.char32At(start))) {
            if (!lastWasSpace)
                out.append(u' ');
            lastWasSpace = true;
        } else {
            out.append(input, start, end - start);
            lastWasSpace = end - start == 1 && input.charAt(start) == u' ';
        }
        return true;
    });
    return toUTF8(trimmed(out, isSpaceOrTab));
}

// A negative size gives the "not reported" text and sizes below 1024 are given in bytes alone.
// 1536 gives "1.5 KB", a middle dot and "1,536 bytes", so the exact count is kept beside the
// rounded one.
std::string fileSizeText(std::int64_t bytes) {
    if (bytes < 0)
        return std::string(notReportedText);
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    static constexpr std::array<const char *, 4> units{"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second condition stops at TB, the last entry, so larger sizes keep growing in TB and the
    // index stays in range.
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    // to_chars keeps "." as the decimal point whatever the process locale.
    std::array<char, 64> digits{};
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
    return std::string(digits.data(), written.ptr) + " " + units[unit] + " \u00B7 " + groupedCount(bytes) +
           " bytes";
}

// Blocks are separated by a blank line and lines by a single break. Empty blocks are skipped
// before the separator is added, so they leave no gap, and the text ends in one newline even when
// there are no blocks.
std::string joinSummaryBlocks(const std::vector<SummaryBlock> &blocks) {
    std::string text;
    for (const SummaryBlock &block : blocks) {
        if (block.empty())
            continue;
        if (!text.empty())
            text += "\n\n";
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (i > 0)
                text += '\n';
            text += block[i];
        }
    }
    return text + "\n";
}

// The quotes in the pattern make "at" literal text; unquoted letters would be read as date fields.
std::string summaryDateText(SummaryDate date, std::string_view timeZone) {
    return formatDate(date, timeZone, "MMMM d, yyyy 'at' h:mm a zzz");
}

std::string summaryTimeText(SummaryDate date, std::string_view timeZone) {
    return formatDate(date, timeZone, "h:mm a zzz");
}

SummaryBlock generatedByBlock(SummaryDate date, std::string_view timeZone, std::string_view appVersion) {
    return {"Generated by Velloc " + singleLine(appVersion), summaryDateText(date, timeZone)};
}

SummaryBlock findingsBlock(const std::vector<Finding> &findings) {
    if (findings.empty())
        return {};
    // Limits the lines, not the count in the heading: seven findings give "Findings: 7", five
    // lines, and "2 additional findings are listed ...".
    constexpr std::size_t shown = 5;
    SummaryBlock block{"Findings: " + std::to_string(findings.size())};
    for (std::size_t i = 0; i < findings.size() && i < shown; ++i)
        block.push_back("- " + mediaIssueLines(findings[i]));
    if (findings.size() > shown) {
        const std::size_t more = findings.size() - shown;
        block.push_back(std::to_string(more) + " additional " + (more == 1 ? "finding is" : "findings are") +
                        " listed in the full Velloc report.");
    }
    return block;
}

// Cleans the name for the "Prepared by" line and keeps at most 60 user-perceived characters. An
// absent name gives an empty string, which the heading blocks take as no line at all.
std::string summaryPreparerName(const std::optional<std::string> &companyName) {
    if (!companyName)
        return {};
    // CR LF first, so that it becomes one space rather than two.
    icu::UnicodeString name = fromUTF8(*companyName);
    name.findAndReplace(icu::UnicodeString(u"\r\n"), icu::UnicodeString(u' '));
    for (const char16_t lineBreak : {u'\n', u'\r', u'\u2028', u'\u2029', u'\u0085'})
        name.findAndReplace(icu::UnicodeString(lineBreak), icu::UnicodeString(u' '));
    // Trimming before the count keeps leading blanks from using up the 60 characters.
    name = trimmed(name, isSpaceOrLineBreak);
    constexpr int kept = 60;
    int count = 0;
    int32_t cut = 0;
    forEachCharacter(name, [&](int32_t, int32_t end) {
        // Returning false ends the walk at the 61st character, leaving `cut` at the end of the
        // 60th. A shorter name leaves `cut` at its full length, so the truncation changes nothing.
        if (count == kept)
            return false;
        ++count;
        cut = end;
        return true;
    });
    name.truncate(cut);
    // Handles the tabs and control characters still inside the name, and trims a space that the
    // cut may have left at the end.
    return singleLine(toUTF8(name));
}

} // namespace velloc
