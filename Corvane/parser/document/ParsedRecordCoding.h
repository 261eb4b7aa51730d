#pragma once
// How parsed-document records are read from the walk result tree and written
// as JSON. Each record declares its fields once, as a list of keys and
// members; reading and writing both walk that list:
//
//     const auto kRationalFields = RecordFields{
//         field("num", &AAFParsedRational::num),
//         field("den", &AAFParsedRational::den),
//     };
//     AAFParsedRational AAFParsedRational::decode(const DictionaryDecoder &d) { return
//     kRationalFields.decode(d); } void AAFParsedRational::encode(RecordEncoder &e) const {
//     kRationalFields.encode(*this, e); }
//
// Reading, field by field in list order: a plain member is required, a
// std::optional member optional (absent when missing or null), and a member
// given a fallback (`field(key, member, fallback)`) takes the fallback when
// missing or null. Writing: a plain member is always written (lists also
// when empty), an optional one only when present, unless marked
// `.nullWhenAbsent()`; keys in list order, except a field marked
// `.writtenBefore(key)`, which is written just ahead of that key.
//
// Records are written as a stream of JSON events (JSONWriter), so a whole
// document can be printed without a tree or a string of all of it.
#include "Corvane/parser/document/AAFDocumentToken.h"
#include "Corvane/parser/document/AAFParsedIndexPath.h"
#include "Corvane/parser/document/AAFParsedOptionalHolder.h"
#include "Corvane/parser/document/ContainerTraits.h"
#include "Corvane/parser/document/JSONWriter.h"
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace corvane {

// Writes one value: primitives as themselves, lists as arrays, maps of texts
// as objects, an absent optional as null, a holder of a record as the record
// it holds, anything else through RecordCoding.
template <class T> void writeValue(JSONWriter &w, const T &value);

// The writing side of a record's encode body.
class RecordEncoder {
  public:
    explicit RecordEncoder(JSONWriter &writer) : writer_(writer) {}

    template <class T> RecordEncoder &operator()(std::string_view key, const T &value) {
        writer_.key(key);
        writeValue(writer_, value);
        return *this;
    }
    template <class T> RecordEncoder &operator()(std::string_view key, const std::optional<T> &value) {
        if (value)
            (*this)(key, *value);
        return *this;
    }
    template <class T>
    RecordEncoder &operator()(std::string_view key, const AAFParsedOptionalHolder<T> &value) {
        if (value)
            (*this)(key, *value);
        return *this;
    }
    RecordEncoder &operator()(std::string_view key, const AAFParsedIndexPath &value) {
        if (value) {
            writer_.key(key);
            writeValue(writer_, value);
        }
        return *this;
    }
    template <class T> RecordEncoder &orNull(std::string_view key, const std::optional<T> &value) {
        writer_.key(key);
        writeValue(writer_, value);
        return *this;
    }
    template <class T> RecordEncoder &orNull(std::string_view key, const AAFParsedOptionalHolder<T> &value) {
        writer_.key(key);
        writeValue(writer_, value);
        return *this;
    }
    RecordEncoder &orNull(std::string_view key, const AAFParsedIndexPath &value) {
        writer_.key(key);
        writeValue(writer_, value);
        return *this;
    }

  private:
    JSONWriter &writer_;
};

// Records write their encode body inside an object. Types that cannot carry
// an encode body of their own (shared with other layers) specialise this.
template <class T> struct RecordCoding {
    static void write(JSONWriter &w, const T &record) {
        w.beginObject();
        RecordEncoder e(w);
        record.encode(e);
        w.endObject();
    }
};

// A document token is written as its plain text.
template <> struct RecordCoding<AAFDocumentToken> {
    static void write(JSONWriter &w, const AAFDocumentToken &token) { w.text(token.rawValue); }
};

namespace parsed_coding {
using container_traits::IsOptional;
using container_traits::IsTextMap;
using container_traits::IsVector;
// A std::optional or a holder that reads like one.
template <class T> struct IsOptionalLike : IsOptional<T> {};
template <class T> struct IsOptionalLike<AAFParsedOptionalHolder<T>> : std::true_type {};
template <> struct IsOptionalLike<AAFParsedIndexPath> : std::true_type {};
} // namespace parsed_coding

template <class T> void writeValue(JSONWriter &w, const T &value) {
    if constexpr (std::is_convertible_v<const T &, std::string_view>) {
        w.text(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.integer(value);
    } else if constexpr (std::is_integral_v<T>) {
        w.unsignedInteger(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        w.real(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, AAFParsedIndexPath>) {
        if (!value) {
            w.null();
            return;
        }
        w.beginArray();
        for (std::int64_t i : *value)
            w.integer(i);
        w.endArray();
    } else if constexpr (parsed_coding::IsOptionalLike<T>::value) {
        if (value)
            writeValue(w, *value);
        else
            w.null();
    } else if constexpr (requires { typename T::HeldRecord; }) {
        writeValue<typename T::HeldRecord>(w, *value);
    } else if constexpr (requires { typename T::SharedElements; }) {
        writeValue(w, value.list());
    } else if constexpr (parsed_coding::IsVector<T>::value) {
        w.beginArray();
        for (const auto &e : value)
            writeValue(w, e);
        w.endArray();
    } else if constexpr (parsed_coding::IsTextMap<T>::value) {
        w.beginObject();
        for (const auto &[k, v] : value) {
            w.key(k);
            writeValue(w, v);
        }
        w.endObject();
    } else {
        RecordCoding<T>::write(w, value);
    }
}

// The JSON tree of a value.
template <class T> OrderedJSON encodeValue(const T &value) {
    JSONTreeWriter w;
    writeValue(w, value);
    return w.take();
}

// A record as compact JSON text (keys in the record's order, "/" not escaped;
// invalid UTF-8 in a text is replaced rather than failing).
template <class T> std::string encodeJSONText(const T &record) {
    std::string out;
    JSONTextWriter w(out);
    writeValue(w, record);
    w.flush();
    return out;
}

// Reads a record back from JSON text: the text becomes a tree and the tree is
// decoded with the record's own rules. Throws CorvaneError for text that is
// not JSON and DictionaryDecodingError for a tree the record refuses.
template <class T> T decodeJSONText(std::string_view json) {
    return decodeTree<T>(AnyValue::fromJSON(json));
}

// ---- Field lists ----

namespace parsed_coding {
struct NoFallback {};
} // namespace parsed_coding

// One field of a record: its key, its member, how a missing value reads and
// how an absent one is written.
template <class Record, class Member, class Fallback = parsed_coding::NoFallback> struct RecordField {
    using RecordType = Record;
    // Reads the member in a way of its own (several keys or forms); throws
    // DictionaryDecodingError like any other read.
    using Reader = Member (*)(const KeyedDecodingContainer &record);

    std::string_view key;
    Member Record::*member = nullptr;
    Fallback fallback{};
    Reader reader = nullptr;
    bool absentAsNull = false;
    std::string_view aheadOf;

    // An absent optional is written as null instead of being left out.
    RecordField nullWhenAbsent() const {
        static_assert(parsed_coding::IsOptionalLike<Member>::value, "only an optional field can be absent");
        RecordField f = *this;
        f.absentAsNull = true;
        return f;
    }
    // Written just before the field with this key, wherever it is listed.
    RecordField writtenBefore(std::string_view otherKey) const {
        RecordField f = *this;
        f.aheadOf = otherKey;
        return f;
    }
    RecordField readWith(Reader read) const {
        RecordField f = *this;
        f.reader = read;
        return f;
    }

    // Each value is decoded straight into its member, with no optional or
    // holder in between; the failures are those of the container's decode,
    // decodeIfPresent and decodeOr.
    void decodeInto(const KeyedDecodingContainer &c, Record &r) const {
        // A required field that is the next key, as the walk writes records,
        // and whose value needs no decoding (a number, a boolean, an absent
        // envelope: see decodePlain) is read inline; anything else, including
        // a value of another kind, goes the general way below, which finds
        // the same value again and reads it or fails.
        if constexpr (std::is_same_v<Fallback, parsed_coding::NoFallback> &&
                      requires(const AnyValue &v, Member &m) {
                          DictionaryCoding<Member>::decodePlain(v, m);
                      }) {
            if (!reader) {
                const AnyValue *v = c.nextIfKey(key);
                if (v && DictionaryCoding<Member>::decodePlain(*v, r.*member))
                    return;
            }
        }
        // An optional field that most records lack: a key the dictionary
        // surely does not hold is absent, as a lookup would find.
        if constexpr (std::is_same_v<Fallback, parsed_coding::NoFallback> &&
                      parsed_coding::IsOptionalLike<Member>::value) {
            if (!reader && !c.mayContain(key)) {
                r.*member = Member();
                return;
            }
        }
        decodeGeneral(c, r);
    }

  private:
    void decodeGeneral(const KeyedDecodingContainer &c, Record &r) const {
        Member &out = r.*member;
        if (reader) {
            out = reader(c);
        } else if constexpr (!std::is_same_v<Fallback, parsed_coding::NoFallback>) {
            if (!c.readIfPresent(key, [&](const AnyValue &v, const CodingPathLink &p) {
                    out = decodeValue<Member>(v, p);
                }))
                out = fallback;
        } else if constexpr (std::is_same_v<Member, AAFParsedIndexPath>) {
            // Read whole, without a list in between.
            if (!c.readIfPresent(key, [&](const AnyValue &v, const CodingPathLink &p) {
                    out = decodeValue<Member>(v, p);
                }))
                out = Member();
        } else if constexpr (parsed_coding::IsOptionalLike<Member>::value) {
            if (!c.readIfPresent(key, [&](const AnyValue &v, const CodingPathLink &p) {
                    out = decodeValue<typename Member::value_type>(v, p);
                }))
                out = std::nullopt;
        } else if constexpr (requires(const AnyValue &v, const CodingPathLink &p) {
                                 Member::decodeNodeInto(v, p, out);
                             }) {
            c.template readPresent<Member>(
                key, [&](const AnyValue &v, const CodingPathLink &p) { Member::decodeNodeInto(v, p, out); });
        } else {
            c.template readPresent<Member>(
                key, [&](const AnyValue &v, const CodingPathLink &p) { out = decodeValue<Member>(v, p); });
        }
    }

  public:
    void encodeFrom(const Record &r, RecordEncoder &e) const {
        if constexpr (parsed_coding::IsOptionalLike<Member>::value) {
            if (absentAsNull) {
                e.orNull(key, r.*member);
                return;
            }
        }
        e(key, r.*member);
    }
};

template <class Record, class Member>
RecordField<Record, Member> field(std::string_view key, Member Record::*member) {
    RecordField<Record, Member> f;
    f.key = key;
    f.member = member;
    return f;
}
template <class Record, class Member, class Fallback>
RecordField<Record, Member, Member> field(std::string_view key, Member Record::*member, Fallback &&fallback) {
    RecordField<Record, Member, Member> f;
    f.key = key;
    f.member = member;
    f.fallback = Member(std::forward<Fallback>(fallback));
    return f;
}

// A record's fields in reading order: `RecordFields{field(...), ...}`.
template <class... Fields> class RecordFields {
  public:
    using Record = typename std::tuple_element_t<0, std::tuple<Fields...>>::RecordType;

    explicit RecordFields(Fields... fields) : fields_(std::move(fields)...) {
        const std::array<std::string_view, sizeof...(Fields)> keys = std::apply(
            [](const auto &...f) { return std::array<std::string_view, sizeof...(Fields)>{f.key...}; },
            fields_);
        const std::array<std::string_view, sizeof...(Fields)> aheadOf = std::apply(
            [](const auto &...f) { return std::array<std::string_view, sizeof...(Fields)>{f.aheadOf...}; },
            fields_);
        auto listed = [&](std::string_view key) {
            for (std::string_view k : keys)
                if (k == key)
                    return true;
            return false;
        };
        std::size_t n = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            for (std::size_t j = 0; j < keys.size(); ++j)
                if (!aheadOf[j].empty() && aheadOf[j] == keys[i] && j != i)
                    writeOrder_[n++] = j;
            if (aheadOf[i].empty() || aheadOf[i] == keys[i] || !listed(aheadOf[i]))
                writeOrder_[n++] = i;
        }
        for (std::size_t i = 0; i < n; ++i)
            reordered_ = reordered_ || writeOrder_[i] != i;
    }

    Record decode(const DictionaryDecoder &d) const {
        Record r;
        decodeInto(d, r);
        return r;
    }
    // Fills a default-constructed record in place.
    void decodeInto(const DictionaryDecoder &d, Record &r) const {
        auto c = d.keyed();
        std::apply([&](const auto &...f) { (f.decodeInto(c, r), ...); }, fields_);
    }

    void encode(const Record &r, RecordEncoder &e) const {
        if (!reordered_) {
            std::apply([&](const auto &...f) { (f.encodeFrom(r, e), ...); }, fields_);
            return;
        }
        for (std::size_t index : writeOrder_)
            std::apply(
                [&](const auto &...f) {
                    std::size_t i = 0;
                    ((i++ == index ? f.encodeFrom(r, e) : void()), ...);
                },
                fields_);
    }

  private:
    std::tuple<Fields...> fields_;
    std::array<std::size_t, sizeof...(Fields)> writeOrder_{};
    bool reordered_ = false;
};

} // namespace corvane
