#pragma once
// Report records written straight to JSON text, by the writing rules of
// ReportJSON.h and byte for byte as writeReportJSON writes them, but without
// the intermediate tree: a long turnover's report is tens of megabytes of
// text, and a tree of it would be several times that.
//
// Members are written in ascending byte order of their keys: each record
// type's order is worked out once from its describe() keys. Failures are
// those of writeReportJSON: a ReportJSONError naming the key path.
#include "Velloc/report/ReportJSON.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

namespace report_json_text {

using corvane::container_traits::IsOptional;
using corvane::container_traits::IsTextMap;
using corvane::container_traits::IsVector;

// A JSON string literal of valid UTF-8 text; throws ReportJSONError otherwise.
void appendText(std::string &out, std::string_view text);
// A number as the tree writer writes it; throws ReportJSONError when not finite.
void appendNumber(std::string &out, double number);
void appendInteger(std::string &out, std::int64_t number);
void appendUnsigned(std::string &out, std::uint64_t number);

template <class T> void append(std::string &out, const T &value);

// One member of a record, as describe() hands it over.
struct Member {
    std::string_view key;
    const void *value; // null: an absent optional, left out
    void (*write)(std::string &, const void *);
};

// The most members a record may declare.
inline constexpr std::size_t maxMembers = 48;

class MemberCollector {
  public:
    template <class T> void operator()(std::string_view key, const T &value) {
        if (count_ == maxMembers)
            throw ReportJSONError("a record declares more than 48 members");
        Member &member = members_[count_++];
        member.key = key;
        if constexpr (IsOptional<T>::value) {
            member.value = value ? &*value : nullptr;
            member.write = &writeOne<typename T::value_type>;
        } else {
            member.value = &value;
            member.write = &writeOne<T>;
        }
    }

    std::size_t count() const { return count_; }
    const Member &operator[](std::size_t i) const { return members_[i]; }

  private:
    template <class T> static void writeOne(std::string &out, const void *value) {
        append(out, *static_cast<const T *>(value));
    }

    // Left unset: every record writes its members afresh, and only the first
    // count_ are read.
    std::array<Member, maxMembers> members_;
    std::size_t count_ = 0;
};

// A record type's members in writing order: the declaration position of
// each key, in ascending byte order of the keys, with the key as written
// after another member (",\"key\":"); the first member leaves out the comma.
struct KeyOrder {
    std::size_t position;
    std::string written;
};
std::vector<KeyOrder> sortedKeyOrder(const MemberCollector &members);

template <class T> void appendRecord(std::string &out, const T &value) {
    MemberCollector members;
    T::describe(value, members);
    // Keys do not depend on the value: the first record of a type fixes the order.
    static const std::vector<KeyOrder> order = sortedKeyOrder(members);
    out += '{';
    bool first = true;
    for (const KeyOrder &key : order) {
        const Member &member = members[key.position];
        if (!member.value)
            continue;
        out.append(key.written, first ? 1 : 0);
        first = false;
        try {
            member.write(out, member.value);
        } catch (ReportJSONError &e) {
            e.prependKey(member.key);
            throw;
        }
    }
    out += '}';
}

template <class T> void append(std::string &out, const T &value) {
    if constexpr (std::is_same_v<T, std::string>) {
        appendText(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        appendInteger(out, value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        appendUnsigned(out, value);
    } else if constexpr (std::is_same_v<T, double>) {
        appendNumber(out, value);
    } else if constexpr (IsVector<T>::value) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i)
                out += ',';
            try {
                append(out, value[i]);
            } catch (ReportJSONError &e) {
                e.prependIndex(i);
                throw;
            }
        }
        out += ']';
    } else if constexpr (IsTextMap<T>::value) {
        // A std::map of std::string is in ascending byte order already.
        out += '{';
        bool first = true;
        for (const auto &[key, element] : value) {
            if (!first)
                out += ',';
            first = false;
            try {
                appendText(out, key);
                out += ':';
                append(out, element);
            } catch (ReportJSONError &e) {
                e.prependMapKey(key);
                throw;
            }
        }
        out += '}';
    } else {
        appendRecord(out, value);
    }
}

} // namespace report_json_text

// The value as writeReportJSON writes it, without building a tree.
template <class T> std::string writeReportJSONText(const T &value) {
    std::string out;
    report_json_text::append(out, value);
    return out;
}

} // namespace velloc
