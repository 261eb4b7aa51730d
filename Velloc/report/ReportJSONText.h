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
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

namespace report_json_text {

using corvane::container_traits::IsOptional;
using corvane::container_traits::IsTextMap;
using corvane::container_traits::IsVector;

// The text being written, straight into a string's own storage: the string
// is lengthened in steps (without moving, within what its owner reserved)
// and cut back to what was written when this ends, so that each piece of a
// record costs a few stores rather than a call into std::string.
class TextOut {
  public:
    explicit TextOut(std::string &out) : out_(out), size_(out.size()) {}
    ~TextOut() { out_.resize(size_); }
    TextOut(const TextOut &) = delete;
    TextOut &operator=(const TextOut &) = delete;

    // Room for `n` more bytes; what is written there counts once advance()d.
    [[gnu::always_inline]] char *room(std::size_t n) {
        if (out_.size() - size_ < n)
            grow(n);
        return out_.data() + size_;
    }
    void advance(std::size_t n) { size_ += n; }

    [[gnu::always_inline]] void put(char c) {
        *room(1) = c;
        ++size_;
    }
    [[gnu::always_inline]] void put(std::string_view bytes) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        size_ += bytes.size();
    }

    std::size_t size() const { return size_; }
    // Drops what was written after `size`.
    void truncate(std::size_t size) { size_ = size; }

  private:
    void grow(std::size_t n);

    std::string &out_;
    std::size_t size_;
};

// A JSON string literal of valid UTF-8 text; throws ReportJSONError otherwise
// and leaves the output as it was.
void appendText(TextOut &out, std::string_view text);
void appendText(std::string &out, std::string_view text);
// A number as the tree writer writes it; throws ReportJSONError when not finite.
void appendNumber(TextOut &out, double number);
void appendInteger(TextOut &out, std::int64_t number);
void appendUnsigned(TextOut &out, std::uint64_t number);

template <class T> void append(TextOut &out, const T &value);

// One member of a record, as describe() hands it over.
struct Member {
    std::string_view key;
    const void *value; // null: an absent optional, left out
    void (*write)(TextOut &, const void *);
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
    template <class T> static void writeOne(TextOut &out, const void *value) {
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

template <class T> void appendRecord(TextOut &out, const T &value) {
    MemberCollector members;
    T::describe(value, members);
    // Keys do not depend on the value: the first record of a type fixes the order.
    static const std::vector<KeyOrder> order = sortedKeyOrder(members);
    out.put('{');
    bool first = true;
    for (const KeyOrder &key : order) {
        const Member &member = members[key.position];
        if (!member.value)
            continue;
        out.put(std::string_view(key.written).substr(first ? 1 : 0));
        first = false;
        try {
            member.write(out, member.value);
        } catch (ReportJSONError &e) {
            e.prependKey(member.key);
            throw;
        }
    }
    out.put('}');
}

template <class T> void append(TextOut &out, const T &value) {
    if constexpr (std::is_same_v<T, std::string>) {
        appendText(out, value);
    } else if constexpr (std::is_same_v<T, CompactText>) {
        appendText(out, value.view());
    } else if constexpr (std::is_same_v<T, bool>) {
        out.put(value ? std::string_view("true") : std::string_view("false"));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        appendInteger(out, value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        appendUnsigned(out, value);
    } else if constexpr (std::is_same_v<T, double>) {
        appendNumber(out, value);
    } else if constexpr (IsVector<T>::value) {
        out.put('[');
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i)
                out.put(',');
            try {
                append(out, value[i]);
            } catch (ReportJSONError &e) {
                e.prependIndex(i);
                throw;
            }
        }
        out.put(']');
    } else if constexpr (IsTextMap<T>::value) {
        // A std::map of std::string is in ascending byte order already.
        out.put('{');
        bool first = true;
        for (const auto &[key, element] : value) {
            if (!first)
                out.put(',');
            first = false;
            try {
                appendText(out, key);
                out.put(':');
                append(out, element);
            } catch (ReportJSONError &e) {
                e.prependMapKey(key);
                throw;
            }
        }
        out.put('}');
    } else {
        appendRecord(out, value);
    }
}

} // namespace report_json_text

// The value as writeReportJSON writes it, without building a tree.
template <class T> std::string writeReportJSONText(const T &value) {
    std::string out;
    {
        report_json_text::TextOut text(out);
        report_json_text::append(text, value);
    }
    return out;
}

} // namespace velloc
