#pragma once
// The report's JSON writer: records written straight to JSON text by the
// writing rules of ReportJSON.h, without an intermediate tree (a long
// turnover's report is tens of megabytes of text, and a tree of it would be
// several times that).
//
// Members are written in ascending byte order of their keys: each record
// type's order is worked out once from its describe() keys. A value JSON
// cannot hold throws a ReportJSONError naming the key path.
#include "Corvane/parser/document/ContainerTraits.h"
#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/model/CompactText.h"
#include "Velloc/report/model/ReportJSONError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velloc {

namespace report_json_text {

using corvane::container_traits::IsOptional;
using corvane::container_traits::IsTextMap;
using corvane::container_traits::IsVector;

// Where a text written a block at a time goes (a file, a pipe): each block
// once it is full, and the rest at the end.
class TextSink {
  public:
    virtual void take(std::string_view block) = 0;

  protected:
    ~TextSink() = default;
};

// The text being written, straight into a string's own storage: the string
// is lengthened in steps (without moving, within what its owner reserved)
// and cut back to what was written when this ends, so that each piece of a
// record costs a few stores rather than a call into std::string.
//
// With a sink, the string is one block that is handed to the sink whenever
// the next piece does not fit, and written again from its start, so that a
// long text never exists whole; flush() hands over the rest.
class TextOut {
  public:
    explicit TextOut(std::string &out) : out_(out), size_(out.size()) {}
    TextOut(std::string &block, TextSink &sink, std::size_t blockSize);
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

    // How much has been written, what went to the sink included.
    std::size_t size() const { return handedOver_ + size_; }
    // Drops what was written after `size`; what the sink took already stays
    // with it.
    void truncate(std::size_t size) { size_ = size > handedOver_ ? size - handedOver_ : 0; }
    // Hands what is written to the sink; nothing without one.
    void flush();

  private:
    void grow(std::size_t n);

    std::string &out_;
    std::size_t size_;
    TextSink *sink_ = nullptr;
    std::size_t handedOver_ = 0;
};

// A JSON string literal of valid UTF-8 text; throws ReportJSONError otherwise
// and leaves the output as it was.
void appendText(TextOut &out, std::string_view text);
void appendText(std::string &out, std::string_view text);
// A number in nlohmann's form (the shortest that reads back the same, ".0" on
// whole numbers; both zeros as 0); throws ReportJSONError when not finite.
void appendNumber(TextOut &out, double number);
void appendInteger(TextOut &out, std::int64_t number);
void appendUnsigned(TextOut &out, std::uint64_t number);

template <class T> void append(TextOut &out, const T &value);

// One member of a record type, found once per type: where it lies in a
// record, whether it is there (an absent optional is left out), how it is
// written, and its key as written after another member (",\"key\":"); the
// first member written leaves out the comma.
struct LaidOutMember {
    std::string key; // kept for the program's life: a copy, whatever describe() named it with
    std::size_t offset;
    bool (*present)(const void *field); // null: always there
    void (*write)(TextOut &, const void *field);
    // The key as written, its first `writtenSize` bytes; the string runs on
    // with zeros to at least `keyCopy` bytes past any start, so that a short
    // key is copied as one fixed-size block, which compiles to a few stores
    // where a copy of the exact length is a call.
    std::string written;
    std::size_t writtenSize = 0;
    static constexpr std::size_t keyCopy = 32;

    [[gnu::always_inline]] void putKey(TextOut &out, bool first) const {
        const std::size_t from = first ? 1 : 0;
        const std::size_t size = writtenSize - from;
        if (size <= keyCopy) {
            std::memcpy(out.room(keyCopy), written.data() + from, keyCopy);
            out.advance(size);
        } else {
            out.put(std::string_view(written.data() + from, size));
        }
    }
};

// The members of a record type in writing order, ascending byte order of
// their keys. Every record of a type has its members at the same places, so
// one record lays out the type and the others are written by the table. That
// holds for a plain aggregate (no virtual base moves a member from one record
// to the next) whose describe() names its own members only.
class RecordLayout {
  public:
    template <class T> static RecordLayout of(const T &record) {
        static_assert(std::is_aggregate_v<T>, "a report record is a plain aggregate");
        RecordLayout layout(std::addressof(record), sizeof(T));
        T::describe(record, layout);
        layout.sort();
        return layout;
    }

    template <class T> void operator()(std::string_view key, const T &field) {
        // Compared as integers: `<` does not order the addresses of unrelated
        // objects, and a member named from elsewhere must be caught here.
        const auto at = reinterpret_cast<std::uintptr_t>(std::addressof(field));
        if (at < base_ || at - base_ > size_ || sizeof(T) > size_ - (at - base_))
            throw ReportJSONError("a record declares a member outside itself");
        LaidOutMember member{std::string(key), static_cast<std::size_t>(at - base_), nullptr, nullptr, {}};
        if constexpr (IsOptional<T>::value) {
            member.present = &isPresent<T>;
            member.write = &writeValue<T>;
        } else {
            member.write = &writeField<T>;
        }
        members_.push_back(std::move(member));
    }

    const std::vector<LaidOutMember> &members() const { return members_; }

  private:
    RecordLayout(const void *record, std::size_t size)
        : base_(reinterpret_cast<std::uintptr_t>(record)), size_(size) {}
    void sort();

    template <class T> static bool isPresent(const void *field) {
        return static_cast<const T *>(field)->has_value();
    }
    template <class T> static void writeValue(TextOut &out, const void *field) {
        append(out, **static_cast<const T *>(field));
    }
    template <class T> static void writeField(TextOut &out, const void *field) {
        append(out, *static_cast<const T *>(field));
    }

    std::uintptr_t base_;
    std::size_t size_;
    std::vector<LaidOutMember> members_;
};

// The record, leaving out the member named `without` when one is named.
template <class T> void appendRecord(TextOut &out, const T &value, std::string_view without = {}) {
    static const RecordLayout layout = RecordLayout::of(value);
    const auto *base = reinterpret_cast<const unsigned char *>(&value);
    out.put('{');
    bool first = true;
    for (const LaidOutMember &member : layout.members()) {
        const void *field = base + member.offset;
        if (member.present && !member.present(field))
            continue;
        if (!without.empty() && member.key == without)
            continue;
        member.putKey(out, first);
        first = false;
        try {
            member.write(out, field);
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
    } else if constexpr (std::is_enum_v<T>) {
        appendText(out, reportJSONText(value));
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

// Whether a text is what appendText takes: UTF-8 (nearly always ASCII,
// looked at eight bytes at a time before anything slower).
inline bool isWritableText(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (!corvane::allASCII(word))
            return corvane::isValidUTF8(text);
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return corvane::isValidUTF8(text);
    return true;
}

template <class T> bool isWritable(const T &value);

// The members of a record, each checked as append() writes it.
struct WritableMembers {
    bool writable = true;

    template <class T> void operator()(std::string_view, const T &field) {
        if constexpr (IsOptional<T>::value) {
            if (writable && field)
                writable = isWritable(*field);
        } else if (writable) {
            writable = isWritable(field);
        }
    }
};

// Whether append() writes `value` without an error: every text in it UTF-8
// and every number finite. Reads the value once and writes nothing, so that
// a writer that cannot take back what it wrote (a stream) can know before
// it starts.
template <class T> bool isWritable(const T &value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return isWritableText(value);
    } else if constexpr (std::is_same_v<T, CompactText>) {
        return isWritableText(value.view());
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                         std::is_same_v<T, std::uint64_t>) {
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        return std::isfinite(value);
    } else if constexpr (std::is_enum_v<T>) {
        return isWritableText(reportJSONText(value));
    } else if constexpr (IsVector<T>::value) {
        for (const auto &element : value)
            if (!isWritable(element))
                return false;
        return true;
    } else if constexpr (IsTextMap<T>::value) {
        for (const auto &[key, element] : value)
            if (!isWritableText(key) || !isWritable(element))
                return false;
        return true;
    } else {
        WritableMembers members;
        T::describe(value, members);
        return members.writable;
    }
}

} // namespace report_json_text

// One record (or any value the records are made of) as the page's JSON text.
// Throws ReportJSONError, and returns nothing, when a value cannot be written.
template <class T> std::string writeReportJSON(const T &value) {
    std::string out;
    {
        report_json_text::TextOut text(out);
        report_json_text::append(text, value);
    }
    return out;
}

// The same text handed to `sink` a block at a time as it is written, so that
// it never exists whole. Throws as the above does, having handed over what
// was written before the value that failed: a caller that must not give out
// part of a text asks isWritable() first.
template <class T>
void writeReportJSON(const T &value, report_json_text::TextSink &sink, std::size_t blockSize = 128 * 1024) {
    std::string block;
    report_json_text::TextOut text(block, sink, blockSize);
    report_json_text::append(text, value);
    text.flush();
}

} // namespace velloc
