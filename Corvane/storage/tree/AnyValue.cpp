/*
 * Converts the value tree to and from JSON text by way of a second tree of nlohmann::json nodes,
 * and names the kinds of its nodes. Writing copies the whole tree into library nodes and dumps
 * them; reading parses the text first and then rebuilds it node by node. JSON has no integer
 * widths, so an Int32 node holding 7 reads back as Int64, which still compares equal because
 * integer nodes compare by number.
 */
#include "Corvane/storage/tree/AnyValue.h"

#include "Corvane/storage/base/CorvaneError.h"

#include <nlohmann/json.hpp>

namespace corvane {

namespace {

// nlohmann::json keeps object members in a std::map, so its dump writes the
// keys in ascending byte order.
nlohmann::json toNlohmann(const AnyValue &v) {
    switch (v.kind()) {
    case AnyValue::Kind::null:
        return nullptr;
    case AnyValue::Kind::boolean:
        return *v.asBool();
    case AnyValue::Kind::integer: {
        // For a u64 above the signed maximum, `value` is the same bits read as signed: 2^63 would
        // come out as -9223372036854775808. Such a number is therefore written from `bits`.
        const AnyValue::Int &i = *v.asInt();
        if (i.isLargeUnsigned())
            return i.bits;
        return i.value;
    }
    case AnyValue::Kind::floating:
        return v.asFloat()->value;
    case AnyValue::Kind::text:
        return *v.asText();
    case AnyValue::Kind::list: {
        nlohmann::json out = nlohmann::json::array();
        for (const AnyValue &e : *v.asList())
            out.push_back(toNlohmann(e));
        return out;
    }
    case AnyValue::Kind::dict: {
        nlohmann::json out = nlohmann::json::object();
        const AnyDict &d = *v.asDict();
        for (std::size_t i = 0; i < d.size(); ++i)
            out[std::string(d.keyAt(i))] = toNlohmann(d.valueAt(i));
        return out;
    }
    }
    return nullptr;
}

// Counted from 0 at the root, so a value at depth 512 is accepted and one at 513 is refused. Both
// error messages spell the number out and must change with it.
constexpr int maxJSONDepth = 512;

AnyValue fromNlohmann(const nlohmann::json &j, int depth) {
    if (depth > maxJSONDepth)
        throw CorvaneError("JSON nests deeper than 512 levels");
    switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return AnyValue::null();
    case nlohmann::json::value_t::boolean:
        return AnyValue::boolean(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return AnyValue::integer(j.get<std::int64_t>());
    // The parser gives this type to whole numbers without a minus sign, so ordinary positive ones
    // arrive here too: 5 becomes Int64, 9223372036854775808 becomes UInt64.
    case nlohmann::json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return AnyValue::uint64(u);
        return AnyValue::integer(static_cast<std::int64_t>(u));
    }
    // Whole numbers too large for 64 bits also arrive here, since the parser falls back to a
    // double for them.
    case nlohmann::json::value_t::number_float:
        return AnyValue::number(j.get<double>());
    case nlohmann::json::value_t::string:
        return AnyValue::text(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        AnyList out;
        out.reserve(j.size());
        for (const auto &e : j)
            out.push_back(fromNlohmann(e, depth + 1));
        return AnyValue::list(std::move(out));
    }
    // Iteration follows the library's sorted map, so the dictionary's insertion order is ascending
    // key order, not the order in the text: {"b":1,"a":2} yields a, then b.
    case nlohmann::json::value_t::object: {
        AnyDict out;
        out.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it)
            out.set(it.key(), fromNlohmann(it.value(), depth + 1));
        return AnyValue::dict(std::move(out));
    }
    // Parsing JSON text never produces this type; it leaves the switch for the throw below.
    case nlohmann::json::value_t::binary:
        break;
    }
    throw CorvaneError("JSON value of an unsupported kind");
}

} // namespace

std::vector<std::string> AnyDict::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry &e : entries_)
        out.emplace_back(e.key.view());
    return out;
}

// Shared dictionaries and lists get the same names as owned ones, because kind() folds their tags
// together. The views refer to string literals, so they outlive the node.
std::string_view AnyValue::kindName() const {
    switch (kind()) {
    case Kind::null:
        return "Null";
    case Kind::boolean:
        return "Bool";
    case Kind::integer:
        switch (asInt()->width) {
        case IntWidth::i64:
            return "Int64";
        case IntWidth::i32:
            return "Int32";
        case IntWidth::i16:
            return "Int16";
        case IntWidth::i8:
            return "Int8";
        case IntWidth::u64:
            return "UInt64";
        case IntWidth::u32:
            return "UInt32";
        case IntWidth::u16:
            return "UInt16";
        case IntWidth::u8:
            return "UInt8";
        }
        return "Int64";
    case Kind::floating:
        return asFloat()->single ? "Float" : "Double";
    case Kind::text:
        return "String";
    case Kind::list:
        return "Array";
    case Kind::dict:
        return "Dictionary";
    }
    return "Null";
}

std::string AnyValue::toJSON(int indent) const {
    // Invalid UTF-8 in a text is replaced rather than thrown on: rendering is
    // for tools and tests and must not fail on what a file held.
    return toNlohmann(*this).dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

AnyValue AnyValue::fromJSON(std::string_view json) {
    nlohmann::json j;
    try {
        // The parser's own nesting is bounded by a callback, so a hostile text
        // cannot drive the conversion below into deep recursion.
        j = nlohmann::json::parse(json.begin(), json.end(),
                                  [](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
                                      if (depth > maxJSONDepth)
                                          throw CorvaneError("JSON nests deeper than 512 levels");
                                      // True keeps the parsed element; false would make the parser
                                      // drop it.
                                      return true;
                                  });
    } catch (const nlohmann::json::exception &e) {
        throw CorvaneError(std::string("JSON text unreadable: ") + e.what());
    }
    return fromNlohmann(j, 0);
}

} // namespace corvane
