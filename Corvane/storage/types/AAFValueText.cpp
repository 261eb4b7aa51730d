/*
 * Turns a decoded value into one short line of text by handing a stateless visitor, Text, to
 * AAFValue::visit. Its overloads each format one kind of value, and those for lists give listText
 * a function that formats a single item. Records, arrays and indirect values call shortValueText
 * again for what they contain, so nested values get the same format and limits.
 */
#include "Corvane/storage/types/AAFValueText.h"

#include "Corvane/storage/base/ISODateTime.h"

#include <cstdio>

namespace corvane {

namespace {

// Applies to each list separately, so a nested list gets eight items of its own.
constexpr std::size_t kMaxElements = 8;
// Counts bytes of input, not characters of output.
constexpr std::size_t kMaxBytes = 32;

// A text in double quotes on one line: quotes, "\\" and every control
// character escaped, C1 ones (U+0080 to U+009F, two bytes in UTF-8) too,
// which some readers take as a line break or a terminal command.
std::string quoted(const std::string &s) {
    std::string out = "\"";
    // The argument is unsigned, so %02x gives exactly two digits: 0x1B becomes \x1b, four
    // characters plus the terminator, which fits buf.
    const auto hex = [&out](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Where char is signed, a byte such as 0xC2 would otherwise be negative, pass the c < 0x20
        // test and never match 0xC2.
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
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
            if (c < 0x20 || c == 0x7F) {
                hex(c);
            } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
                // U+0085 is stored as C2 85 and comes out as \xc2\x85, while C2 A9 is outside the
                // range and is copied. The size test keeps a final 0xC2 from reading past the
                // text.
                hex(c);
                // Advancing i consumes the second byte, which the next pass would otherwise copy
                // unescaped.
                hex(static_cast<unsigned char>(s[++i]));
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out + "\"";
}

// The bracketed number is the full length, so a cut buffer still shows its real size: 40 bytes
// print as [40], the first 32 and "...". An empty buffer ends after "[0]".
std::string bytesText(const char *name, const Bytes &b) {
    std::string out = std::string(name) + "[" + std::to_string(b.size()) + "]";
    if (b.empty())
        return out;
    out += " " + hexLowercase(ByteView(b).first(std::min(b.size(), kMaxBytes)));
    if (b.size() > kMaxBytes)
        out += "...";
    return out;
}

template <typename List, typename F> std::string listText(const List &items, F &&text) {
    std::string out = "[";
    std::size_t i = 0;
    for (const auto &item : items) {
        // Tested before an item is written, so eight items end without a mark, while nine print
        // eight and then ", ... (9 in all)".
        if (i == kMaxElements) {
            out += ", ... (" + std::to_string(items.size()) + " in all)";
            break;
        }
        // The old value of i is tested, so the first item gets no comma.
        if (i++)
            out += ", ";
        out += text(item);
    }
    return out + "]";
}

std::string keyText(const WeakRefKey::Key &k) {
    if (const auto *a = std::get_if<AUID>(&k))
        return a->description();
    // std::get throws std::bad_variant_access if the key holds neither an AUID nor a MobID.
    return std::get<MobID>(k).urn();
}

std::string weakText(const WeakRefKey &k) {
    return "(" + std::to_string(k.weakrefIndex) + ", " + std::to_string(k.keyPID) + ", " + keyText(k.key) +
           ")";
}

// The storage name is derived from the collection name and the reference, then followed by the key
// if there is one. Only an integer key gets the word "local"; the other two kinds are told apart
// by their own text.
std::string refText(std::string_view collection, const AAFRef &r) {
    std::string out = quoted(ElementStorageName(collection, r).str());
    if (!r.key)
        return out;
    if (const auto *local = std::get_if<std::uint32_t>(&*r.key))
        return out + " local " + std::to_string(*local);
    if (const auto *a = std::get_if<AUID>(&*r.key))
        return out + " " + a->description();
    return out + " " + std::get<MobID>(*r.key).urn();
}

// The raw value is printed even when a label is known, so nothing is lost:
// "FadeType.FadeLinearAmp(1)", or "FadeType.?(9)" for a value without a label.
std::string labelled(const std::string &type, const std::optional<std::string> &label,
                     const std::string &raw) {
    return type + "." + (label ? *label : "?") + "(" + raw + ")";
}

std::string componentsText(const AAFDateComponents &c) {
    using namespace std::chrono;
    std::string out;
    // The year decides whether a date is printed: without it month and day are dropped, and with
    // it a missing month or day becomes 0, which the chrono types hold without complaint.
    if (c.year)
        out += isoDate(year_month_day{year{static_cast<int>(*c.year)},
                                      month{static_cast<unsigned>(c.month.value_or(0))},
                                      day{static_cast<unsigned>(c.day.value_or(0))}});
    // The hour plays the same part for the time. Missing minutes and seconds count as 0, and "T"
    // is added only after a date, so a time alone has no prefix.
    if (c.hour) {
        if (!out.empty())
            out += "T";
        out +=
            isoTime(hh_mm_ss{hours{*c.hour} + minutes{c.minute.value_or(0)} + seconds{c.second.value_or(0)}});
        if (c.nanosecond && *c.nanosecond)
            out += "+" + std::to_string(*c.nanosecond) + "ns";
    }
    return out;
}

std::string instantText(const AAFInstant &t) {
    using namespace std::chrono;
    const sys_seconds instant{seconds{t.seconds}};
    // floor rounds down also before 1970: -1 second gives 1969-12-31 with 86399 seconds left, thus
    // 23:59:59. Plain truncation would pick 1970-01-01 and leave a negative time of day.
    const sys_days day = floor<days>(instant);
    std::string out = isoDate(year_month_day{day}) + "T" + isoTime(hh_mm_ss{instant - day});
    if (t.nanoseconds)
        out += "+" + std::to_string(t.nanoseconds) + "ns";
    return out + "Z";
}

// The overloads take the exact stored types, so a bool prints as a word and not as 1, and a
// uint8_t is promoted by std::to_string and prints as a number.
struct Text {
    std::string operator()(std::uint8_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(std::int16_t v) const { return std::to_string(v); }
    std::string operator()(std::uint16_t v) const { return std::to_string(v); }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(std::uint32_t v) const { return std::to_string(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(const aafv::VersionType &v) const {
        return "version " + std::to_string(v.major) + "." + std::to_string(v.minor);
    }
    std::string operator()(const AUID &v) const { return v.description(); }
    std::string operator()(const MobID &v) const { return v.urn(); }
    std::string operator()(const aafv::UTF16String &v) const { return quoted(v.text); }
    std::string operator()(const aafv::Rational &v) const {
        return std::to_string(v.numerator) + "/" + std::to_string(v.denominator);
    }
    std::string operator()(const aafv::EnumValue &v) const {
        return labelled(v.typeName, v.label, std::to_string(v.rawInt));
    }
    std::string operator()(const aafv::StrongRef &v) const { return "strongRef " + quoted(v.storageName); }
    std::string operator()(const aafv::Timestamp &v) const { return "timestamp " + instantText(v.instant); }
    std::string operator()(const aafv::DateStruct &v) const { return "date " + componentsText(v.components); }
    std::string operator()(const aafv::TimeStruct &v) const { return "time " + componentsText(v.components); }
    std::string operator()(const aafv::Record &v) const {
        return v.typeName + listText(v.fields, [](const AAFRecordField &f) {
                   return f.name + "=" + shortValueText(f.value);
               });
    }
    std::string operator()(const aafv::ByteArray &v) const { return bytesText("bytes", v.bytes); }
    std::string operator()(const aafv::AUIDArray &v) const {
        return "auids" + listText(v.elements, [](const AUID &a) { return a.description(); });
    }
    std::string operator()(const aafv::Int64Array &v) const {
        return "int64s" + listText(v.elements, [](std::int64_t x) { return std::to_string(x); });
    }
    std::string operator()(const aafv::UInt32Array &v) const {
        return "uint32s" + listText(v.elements, [](std::uint32_t x) { return std::to_string(x); });
    }
    std::string operator()(const aafv::StringArray &v) const {
        return "strings" + listText(v.elements, quoted);
    }
    std::string operator()(const aafv::Array &v) const {
        return v.typeName + listText(v.elements, shortValueText);
    }
    std::string operator()(const aafv::ExtEnum &v) const {
        return labelled(v.typeName, v.label, v.auid.description());
    }
    // A null value pointer prints as "-", so the type is still shown.
    std::string operator()(const aafv::Indirect &v) const {
        return "indirect " + v.typedefAUID.description() + " " + (v.value ? shortValueText(*v.value) : "-");
    }
    std::string operator()(const aafv::WeakRef &v) const { return "weakRef " + weakText(v.key); }
    // The lambda captures v because each element's storage name is built from the collection's
    // name.
    std::string operator()(const aafv::StrongRefVector &v) const {
        return "strongRefVector" + listText(v.refs, [&](const AAFRef &r) { return refText(v.name, r); });
    }
    std::string operator()(const aafv::StrongRefSet &v) const {
        return "strongRefSet" + listText(v.refs, [&](const AAFRef &r) { return refText(v.name, r); });
    }
    std::string operator()(const aafv::WeakRefVector &v) const {
        return "weakRefVector" + listText(v.keys, weakText);
    }
    std::string operator()(const aafv::WeakRefSet &v) const {
        return "weakRefSet" + listText(v.keys, weakText);
    }
    std::string operator()(const aafv::DataStream &v) const { return "dataStream " + quoted(v.streamName); }
    std::string operator()(const aafv::Raw &v) const { return bytesText("raw", v.bytes); }
};

} // namespace

std::string shortValueText(const AAFValue &value) {
    return value.visit(Text{});
}

} // namespace corvane
