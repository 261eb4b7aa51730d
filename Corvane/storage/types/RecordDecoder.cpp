/*
 * Decodes fixed-layout records in two ways. decodeRecord walks a list of fields and hands each
 * decoder its own slice, while the date and time decoders first try to build a checked calendar
 * value and fall back to decodeRecord when the stored numbers name no real date or time. Decoders
 * that depend on registry entries are made by factory functions, which copy what they need when
 * called. A wrong length throws in either case, but an impossible date does not, so its raw
 * numbers survive.
 */
#include "Corvane/storage/types/RecordDecoder.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/types/PrimitiveDecoders.h"
#include "Corvane/storage/types/Typedefs.h"

#include <chrono>

namespace corvane::RecordDecoder {

// Adds up the field sizes and compares the sum with the view before taking any slice, so no
// subspan below can run past the end. Sizes are expected to be zero or more. For DateStruct the
// sum is 2 + 1 + 1 = 4, so a view of 5 bytes throws badLength(4, 5, "Record(DateStruct)").
AAFValue decodeRecord(ByteView bytes, const std::string &recordName, const std::vector<Field> &fields) {
    std::int64_t expected = 0;
    for (const Field &f : fields)
        expected += f.byteSize;
    if (static_cast<std::uint64_t>(expected) != bytes.size())
        throw AAFPropertyError::badLength(expected, static_cast<std::int64_t>(bytes.size()),
                                          "Record(" + recordName + ")");
    aafv::Record out{recordName, {}};
    out.fields.reserve(fields.size());
    std::size_t offset = 0;
    for (const Field &f : fields) {
        auto size = static_cast<std::size_t>(f.byteSize);
        // Each decoder sees only its own bytes, counted from 0. In a DateStruct the year gets
        // bytes 0 and 1, the month byte 2 and the day byte 3. A field size that differs from what
        // its decoder accepts makes that decoder throw.
        out.fields.push_back(AAFRecordField{f.name, f.decode(bytes.subspan(offset, size))});
        offset += size;
    }
    return AAFValue(std::move(out));
}

namespace {

// Returns a copy of the entry's decoder, so replacing the entry later does not affect decoders
// already built. An entry whose decode is empty counts as absent, because calling an empty
// std::function would throw std::bad_function_call.
TypedefDecoder entryOrUInt8(const TypedefRegistry &registry, const AUID &typedefID) {
    if (const auto *e = registry.find(typedefID); e && e->decode)
        return e->decode;
    return decodeUInt8Value;
}

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid after the call. The same holds for the two lists below.
const std::vector<Field> &dateStructFields() {
    static const std::vector<Field> fields{
        {"year", 2, decodeInt16Value}, {"month", 1, decodeUInt8Value}, {"day", 1, decodeUInt8Value}};
    return fields;
}

const std::vector<Field> &timeStructFields() {
    static const std::vector<Field> fields{{"hour", 1, decodeUInt8Value},
                                           {"minute", 1, decodeUInt8Value},
                                           {"second", 1, decodeUInt8Value},
                                           {"fraction", 1, decodeUInt8Value}};
    return fields;
}

// The halves are decoded separately, so a time stamp of 30 February at 10:00:00 becomes a record
// whose date is a raw record and whose time is still a timeStruct.
const std::vector<Field> &timeStampFields() {
    static const std::vector<Field> fields{{"date", 4, decodeDateStruct}, {"time", 4, decodeTimeStruct}};
    return fields;
}

// Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table. validatedDate checks that range before it
// calls this.
std::int64_t daysInMonth(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// The arguments are unsigned, so only upper limits need testing. A second of 60 is refused, which
// sends a leap second to the raw record.
bool validTime(std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
    return hour <= 23 && minute <= 59 && second <= 59;
}

} // namespace

// The field list moves into the returned function, which therefore keeps no reference to the
// registry. Four 2-byte fields and one 1-byte field make the 9 bytes it accepts.
TypedefDecoder productVersionDecoder(const TypedefRegistry &registry) {
    std::vector<Field> fields{{"major", 2, decodeUInt16Value},
                              {"minor", 2, decodeUInt16Value},
                              {"tertiary", 2, decodeUInt16Value},
                              {"patchLevel", 2, decodeUInt16Value},
                              {"type", 1, entryOrUInt8(registry, typedef_ids::ProductReleaseType)}};
    return [fields = std::move(fields)](ByteView b) { return decodeRecord(b, "ProductVersion", fields); };
}

TypedefDecoder rgbaComponentDecoder(const TypedefRegistry &registry) {
    std::vector<Field> fields{{"Code", 1, entryOrUInt8(registry, typedef_ids::RGBAComponentKind)},
                              {"Size", 1, decodeUInt8Value}};
    return [fields = std::move(fields)](ByteView b) { return decodeRecord(b, "RGBAComponent", fields); };
}

TypedefDecoder makeRGBALayoutDecoder(const TypedefRegistry &registry) {
    return
        [component = rgbaComponentDecoder(registry)](ByteView b) { return decodeRGBALayout(b, component); };
}

// Component k takes bytes 2k and 2k + 1, so "[3]" comes from bytes 6 and 7. The loop does not stop
// early at any component value.
AAFValue decodeRGBALayout(ByteView bytes, const TypedefDecoder &componentDecoder) {
    requireLength(bytes, 16, "aafRGBALayout");
    aafv::Record out{"aafRGBALayout", {}};
    out.fields.reserve(8);
    for (std::size_t k = 0; k < 8; ++k)
        out.fields.push_back(
            AAFRecordField{"[" + std::to_string(k) + "]", componentDecoder(bytes.subspan(2 * k, 2))});
    return AAFValue(std::move(out));
}

std::optional<AAFDateComponents> validatedDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    // This test has to come before daysInMonth, whose table has no place for a month outside 1 to
    // 12.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    if (day > daysInMonth(year, month))
        return std::nullopt; // 30 February or 29 February of a common year is refused, not rolled over
    AAFDateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    return c;
}

AAFValue decodeDateStruct(ByteView bytes) {
    requireLength(bytes, 4, "DateStruct");
    // The year is signed: the bytes FF FF mean -1, which validatedDate refuses, and the raw record
    // then shows -1.
    auto year = static_cast<std::int16_t>(u16le(bytes, 0));
    if (auto c = validatedDate(year, u8(bytes, 2), u8(bytes, 3)))
        return AAFValue(aafv::DateStruct{*c});
    return decodeRecord(bytes, "DateStruct", dateStructFields());
}

AAFValue decodeTimeStruct(ByteView bytes) {
    requireLength(bytes, 4, "TimeStruct");
    std::uint8_t hour = u8(bytes, 0), minute = u8(bytes, 1), second = u8(bytes, 2), fraction = u8(bytes, 3);
    if (!validTime(hour, minute, second))
        return decodeRecord(bytes, "TimeStruct", timeStructFields());
    AAFDateComponents c;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    c.nanosecond = std::int64_t{fraction} * 1000;
    return AAFValue(aafv::TimeStruct{c});
}

AAFValue decodeTimeStamp(ByteView bytes) {
    requireLength(bytes, 8, "TimeStamp");
    auto year = static_cast<std::int16_t>(u16le(bytes, 0));
    std::uint8_t month = u8(bytes, 2), day = u8(bytes, 3);
    std::uint8_t hour = u8(bytes, 4), minute = u8(bytes, 5), second = u8(bytes, 6), fraction = u8(bytes, 7);
    // Both halves must be valid to form an instant. If either fails, the stored fields are kept as
    // a record.
    if (!validatedDate(year, month, day) || !validTime(hour, minute, second))
        return decodeRecord(bytes, "TimeStamp", timeStampFields());
    // Whole seconds plus a nanosecond part: every year up to 9999 fits.
    AAFInstant instant;
    using namespace std::chrono;
    // Counts from 1970-01-01 00:00:00 without any time zone shift: 1970-01-02 01:00:00 gives 86400
    // + 3600 = 90000, and 1969-12-31 23:59:59 gives -1.
    const sys_seconds at =
        sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}} +
        hours{hour} + minutes{minute} + seconds{second};
    instant.seconds = at.time_since_epoch().count();
    instant.nanoseconds = std::int32_t{fraction} * 1000;
    return AAFValue(aafv::Timestamp{instant});
}

} // namespace corvane::RecordDecoder
