#pragma once
// Decodes typed values out of the dynamic tree (AnyValue) that the walk writes.
//
// A record type T takes part by giving itself a decode body and a name:
//
//     struct Rate {
//         static constexpr std::string_view codingName = "Rate";
//         std::int32_t num = 0;
//         std::optional<std::string> label;
//         static Rate decode(const DictionaryDecoder &d) {
//             auto c = d.keyed();
//             Rate r;
//             c("num", r.num);                  // required
//             c("label", r.label);              // optional: absent when missing or null
//             c("den", r.den, std::int32_t{1}); // defaulted when missing or null
//             return r;
//         }
//     };
//     Rate r = decodeTree<Rate>(tree);
//
// Primitives (std::string, bool, double, float, the integer types),
// std::vector<T>, std::optional<T> and std::map<std::string, T> are built in; other types (enumerations)
// may specialise DictionaryCoding<T>. Every failure throws
// DictionaryDecodingError, at the first problem, naming the requested type,
// the node's kind and the keys that lead to the node. A list element's errors
// carry the list's path: no index is added.
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/tree/AddressTable.h"
#include "Corvane/storage/tree/AnyValue.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace corvane {

class DictionaryDecodingError : public CorvaneError {
  public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound };

    static DictionaryDecodingError typeMismatch(std::string type, std::vector<std::string> codingPath,
                                                std::string debugDescription);
    static DictionaryDecodingError valueNotFound(std::string type, std::vector<std::string> codingPath,
                                                 std::string debugDescription);
    static DictionaryDecodingError keyNotFound(std::string key, std::vector<std::string> codingPath,
                                               std::string debugDescription);

    Kind kind() const noexcept { return kind_; }
    // typeMismatch and valueNotFound: the requested type's name; keyNotFound: the key.
    const std::string &typeOrKey() const noexcept { return typeOrKey_; }
    const std::vector<std::string> &codingPath() const noexcept { return codingPath_; }
    const std::string &debugDescription() const noexcept { return debugDescription_; }

  private:
    DictionaryDecodingError(Kind kind, std::string typeOrKey, std::vector<std::string> codingPath,
                            std::string debugDescription);

    Kind kind_;
    std::string typeOrKey_;
    std::vector<std::string> codingPath_;
    std::string debugDescription_;
};

// One link of the path of keys from the root to a node. Links live in the
// frames of the decode calls and containers that added them and are turned
// into texts only when an error is built, so decoding allocates no paths.
struct CodingPathLink {
    const CodingPathLink *parent = nullptr;
    std::string_view key;
    bool hasKey = false; // false for the root (and for a container sharing its parent's path)
};
std::vector<std::string> codingPathTexts(const CodingPathLink &link);

// The decoding rules for one type; see the primary template for records.
template <class T> struct DictionaryCoding;

// Decodes a T from a node at the given path.
template <class T> T decodeValue(const AnyValue &node, const CodingPathLink &path) {
    return DictionaryCoding<T>::decode(node, path);
}
template <class T> std::string codingName() {
    return DictionaryCoding<T>::name();
}

// The top-level entry: decodes a T from a whole tree (empty coding path).
template <class T> T decodeTree(const AnyValue &root) {
    CodingPathLink start;
    return decodeValue<T>(root, start);
}

// Shared error builders (one place for each message).
[[noreturn]] void throwTypeMismatch(std::string_view requested, const AnyValue &node,
                                    const CodingPathLink &path);
[[noreturn]] void throwKeyNotFound(std::string_view key, const CodingPathLink &path);
[[noreturn]] void throwNullForKey(std::string_view requested, std::string_view key,
                                  const CodingPathLink &path);
[[noreturn]] void throwAtEnd(const CodingPathLink &path);

class KeyedDecodingContainer;
class UnkeyedDecodingContainer;
class SingleValueDecodingContainer;

// A decoder over one node. Decoders and containers live for one decode call
// and refer to the tree and to their callers' path links: they can be neither
// copied nor moved, and are made in place (`auto c = d.keyed();`).
class DictionaryDecoder {
  public:
    DictionaryDecoder(const AnyValue &value, const CodingPathLink &path) : value_(&value), path_(path) {}
    DictionaryDecoder(const DictionaryDecoder &) = delete;
    DictionaryDecoder &operator=(const DictionaryDecoder &) = delete;

    // typeMismatch (requested "Dictionary") unless the node is a dictionary.
    KeyedDecodingContainer keyed() const;
    // typeMismatch (requested "Array") unless the node is a list.
    UnkeyedDecodingContainer unkeyed() const;
    SingleValueDecodingContainer singleValue() const;

    const AnyValue &value() const { return *value_; }
    std::vector<std::string> codingPath() const { return codingPathTexts(path_); }

  private:
    const AnyValue *value_;
    CodingPathLink path_;
};

class KeyedDecodingContainer {
  public:
    KeyedDecodingContainer(const AnyValue &dictNode, const CodingPathLink &path)
        : node_(&dictNode), dict_(dictNode.asDict()), path_(path) {}
    KeyedDecodingContainer(const KeyedDecodingContainer &) = delete;
    KeyedDecodingContainer &operator=(const KeyedDecodingContainer &) = delete;

    // Every key of the dictionary, in stored order.
    std::vector<std::string> allKeys() const { return dict_->keys(); }
    // True when the key is present, whatever its value (null included).
    bool contains(std::string_view key) const { return dict_->indexOf(key, hint_) != AnyDict::npos; }
    // True when the key is absent or its value is null.
    bool decodeNil(std::string_view key) const;

    // Absent key: keyNotFound; null: valueNotFound; otherwise the value decoded as T.
    template <class T> T decode(std::string_view key) const {
        const AnyValue &v = present(key);
        if (v.isNull())
            throwNullForKey(codingName<T>(), key, path_);
        CodingPathLink child{&path_, key, true};
        return decodeValue<T>(v, child);
    }
    // Absent key or null: nothing; otherwise the value decoded as T (a
    // mismatch still fails).
    template <class T> std::optional<T> decodeIfPresent(std::string_view key) const {
        const AnyValue *v = lookUp(key);
        if (!v || v->isNull())
            return std::nullopt;
        CodingPathLink child{&path_, key, true};
        return decodeValue<T>(*v, child);
    }
    // Absent key or null: the fallback; otherwise the value decoded as T.
    template <class T> T decodeOr(std::string_view key, T fallback) const {
        std::optional<T> v = decodeIfPresent<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // For a field read where it stays: an absent key or null gives false;
    // otherwise `read(value, path)`, the key added to the path, and true.
    template <class Read> bool readIfPresent(std::string_view key, Read &&read) const {
        const AnyValue *v = lookUp(key);
        if (!v || v->isNull())
            return false;
        CodingPathLink child{&path_, key, true};
        read(*v, child);
        return true;
    }
    // The same for a required field: fails as decode<T> would (keyNotFound,
    // or valueNotFound naming T for null) before calling `read`.
    template <class T, class Read> void readPresent(std::string_view key, Read &&read) const {
        const AnyValue &v = present(key);
        if (v.isNull())
            throwNullForKey(codingName<T>(), key, path_);
        CodingPathLink child{&path_, key, true};
        read(v, child);
    }

    // The usual case of a lookup, small enough to be checked inline where a
    // field is read: the value of the key when it is the one after the last
    // found and written with the very same literal (so the bytes need no
    // comparing), taken as a lookup takes it; null otherwise, leaving the key
    // to be looked up as usual.
    const AnyValue *nextIfKey(std::string_view key) const {
        if (hint_ < dict_->size()) {
            const std::string_view at = dict_->keyAt(hint_);
            if (at.size() == key.size() && at.data() == key.data())
                return &dict_->valueAt(hint_++);
        }
        return nullptr;
    }

    // False when the dictionary surely lacks the key (checked inline, with no
    // scan and no change to the order of lookups); true when it may hold it.
    bool mayContain(std::string_view key) const { return dict_->mayContain(key); }

    // One line per field: a plain field is required, a std::optional field
    // optional, and a field given a fallback is defaulted.
    template <class T> void operator()(std::string_view key, T &out) const { out = decode<T>(key); }
    template <class T> void operator()(std::string_view key, std::optional<T> &out) const {
        out = decodeIfPresent<T>(key);
    }
    template <class T, class U> void operator()(std::string_view key, T &out, U &&fallback) const {
        out = decodeOr<T>(key, T(std::forward<U>(fallback)));
    }

    // Absent key: keyNotFound; otherwise a container over the value with the
    // key added to the path (typeMismatch for null or another kind).
    KeyedDecodingContainer nestedKeyed(std::string_view key) const &;
    UnkeyedDecodingContainer nestedUnkeyed(std::string_view key) const &;
    KeyedDecodingContainer nestedKeyed(std::string_view key) const && = delete;
    UnkeyedDecodingContainer nestedUnkeyed(std::string_view key) const && = delete;
    // A decoder over the whole dictionary with this container's path.
    DictionaryDecoder superDecoder() const { return DictionaryDecoder(*node_, path_); }
    // A decoder over the value of the key (keyNotFound when absent).
    DictionaryDecoder superDecoder(std::string_view key) const &;
    DictionaryDecoder superDecoder(std::string_view key) const && = delete;

    std::vector<std::string> codingPath() const { return codingPathTexts(path_); }

  private:
    // Keys are usually asked for in the order the walk wrote them; starting
    // each scan after the last key found makes a record's lookups linear.
    const AnyValue *lookUp(std::string_view key) const {
        if (const AnyValue *v = nextIfKey(key))
            return v;
        return scanFor(key);
    }
    // The rest of the lookup, kept out of line so that the usual case above
    // stays small enough to be inlined where a field is read.
    const AnyValue *scanFor(std::string_view key) const;
    const AnyValue &present(std::string_view key) const {
        const AnyValue *v = lookUp(key);
        if (!v)
            throwKeyNotFound(key, path_);
        return *v;
    }
    // The position of a present key (keyNotFound otherwise).
    std::size_t presentIndex(std::string_view key) const;

    const AnyValue *node_;
    const AnyDict *dict_;
    CodingPathLink path_;
    mutable std::size_t hint_ = 0;
};

class UnkeyedDecodingContainer {
  public:
    UnkeyedDecodingContainer(const AnyList &list, const CodingPathLink &path) : list_(&list), path_(path) {}
    UnkeyedDecodingContainer(const UnkeyedDecodingContainer &) = delete;
    UnkeyedDecodingContainer &operator=(const UnkeyedDecodingContainer &) = delete;

    std::int64_t count() const { return static_cast<std::int64_t>(list_->size()); }
    std::int64_t currentIndex() const { return currentIndex_; }
    bool isAtEnd() const { return currentIndex_ >= count(); }
    // At end: false. A null element: taken, true. Otherwise false, not taken.
    bool decodeNil();

    // Takes the next element (valueNotFound at end) and decodes it as T with
    // the list's own path. The element counts as taken even when it fails.
    template <class T> T decode() { return decodeValue<T>(next(), path_); }
    // At end, or a null element (which is taken): nothing.
    template <class T> std::optional<T> decodeIfPresent() {
        if (isAtEnd())
            return std::nullopt;
        if (decodeNil())
            return std::nullopt;
        return decode<T>();
    }

    // Take the next element; then as a decoder over it with the list's path.
    KeyedDecodingContainer nestedKeyed();
    UnkeyedDecodingContainer nestedUnkeyed();
    DictionaryDecoder superDecoder() { return DictionaryDecoder(next(), path_); }

    std::vector<std::string> codingPath() const { return codingPathTexts(path_); }

  private:
    const AnyValue &next() {
        if (isAtEnd())
            throwAtEnd(path_);
        return (*list_)[static_cast<std::size_t>(currentIndex_++)];
    }

    const AnyList *list_;
    CodingPathLink path_;
    std::int64_t currentIndex_ = 0;
};

class SingleValueDecodingContainer {
  public:
    SingleValueDecodingContainer(const AnyValue &value, const CodingPathLink &path)
        : value_(&value), path_(path) {}
    SingleValueDecodingContainer(const SingleValueDecodingContainer &) = delete;
    SingleValueDecodingContainer &operator=(const SingleValueDecodingContainer &) = delete;

    bool decodeNil() const { return value_->isNull(); }
    template <class T> T decode() const { return decodeValue<T>(*value_, path_); }
    const AnyValue &value() const { return *value_; }
    std::vector<std::string> codingPath() const { return codingPathTexts(path_); }

  private:
    const AnyValue *value_;
    CodingPathLink path_;
};

inline KeyedDecodingContainer DictionaryDecoder::keyed() const {
    if (!value_->asDict())
        throwTypeMismatch("Dictionary", *value_, path_);
    return KeyedDecodingContainer(*value_, path_);
}

inline UnkeyedDecodingContainer DictionaryDecoder::unkeyed() const {
    const AnyList *l = value_->asList();
    if (!l)
        throwTypeMismatch("Array", *value_, path_);
    return UnkeyedDecodingContainer(*l, path_);
}

inline SingleValueDecodingContainer DictionaryDecoder::singleValue() const {
    return SingleValueDecodingContainer(*value_, path_);
}

// ---- Coercions (the table of node kinds against requested types) ----

namespace dictionary_coding {
// Each gives nothing when the node's kind does not convert.
std::optional<std::int64_t> coerceToInt(const AnyValue &node);
std::optional<std::uint64_t> coerceToUInt64(const AnyValue &node);
std::optional<double> coerceToDouble(const AnyValue &node);
float nearestFloat(double d);
std::string integerTypeName(bool isSigned, std::size_t bytes);
} // namespace dictionary_coding

// Remembers, for as long as it lives, what shared nodes (AnyValue::sharedDict
// and sharedList) decoded to, so that a record or list the walk shares among
// thousands of nodes (a clip's source references) is decoded once and then
// copied. Only types that ask for it (`static constexpr bool
// decodesSharedOnce = true`, or a coding that asks the memo itself) are
// remembered; a decode that throws is not, so
// every node of a bad record still fails at its own path. One memo is active
// per thread at a time, from its construction to its destruction; a shared
// node's entries cannot change, and the memo holds each node it remembers,
// so its address names it for the memo's whole life.
class SharedDecodeMemo {
  public:
    // Defined beside the thread-local pointer they set, in one translation
    // unit: inline accessors of a thread-local static member were seen to
    // write through a null pointer under UBSan.
    SharedDecodeMemo();
    ~SharedDecodeMemo();
    SharedDecodeMemo(const SharedDecodeMemo &) = delete;
    SharedDecodeMemo &operator=(const SharedDecodeMemo &) = delete;

    static SharedDecodeMemo *active();

    // Drops every decoded value and the nodes held for it, for a caller
    // that will decode none of those nodes again: the values stay alive in
    // whatever holds a copy, and a node decoded after this decodes anew.
    void forget() noexcept;

    // The decoded value of a shared node, decoding it with `decode` the
    // first time. The value lives as long as the memo.
    template <class T, class Decode> const T &recall(const AnyValue &node, Decode &&decode) {
        const Key key{node.isSharedList() ? static_cast<const void *>(node.asList()) : node.asDict(),
                      &typeid(T)};
        // Consecutive nodes often share one record (the clips of one source
        // in a row), so the last one found is checked before the table.
        if (key == last_)
            return *static_cast<const T *>(lastRecord_);
        const void *record;
        if (const Known *known = known_.find(key)) {
            record = known->record.get();
        } else {
            auto decoded = std::make_shared<const T>(decode());
            record = decoded.get();
            known_.emplace(key, Known{node, std::move(decoded)});
        }
        last_ = key;
        lastRecord_ = record;
        return *static_cast<const T *>(record);
    }

  private:
    struct Known {
        AnyValue node; // holds the shared entries, so no other node takes their address
        std::shared_ptr<const void> record;
    };
    // Keyed by the shared dictionary's or list's entries and the decoded type.
    using Key = AddressTable<Known>::Key;

    AddressTable<Known> known_;
    Key last_{nullptr, nullptr};
    const void *lastRecord_ = nullptr;
    SharedDecodeMemo *previous_;
    static thread_local SharedDecodeMemo *active_;
};

// Records: a type with `static T decode(const DictionaryDecoder &)`, and
// optionally `static constexpr std::string_view codingName`.
template <class T> struct DictionaryCoding {
    static std::string name() {
        if constexpr (requires { T::codingName; })
            return std::string(T::codingName);
        else
            return "record";
    }
    static T decode(const AnyValue &node, const CodingPathLink &path) {
        static_assert(
            requires(const DictionaryDecoder &d) {
                { T::decode(d) } -> std::convertible_to<T>;
            },
            "a decodable type needs static T decode(const DictionaryDecoder &)");
        if constexpr (requires { T::decodesSharedOnce; }) {
            if (const T *shared = recalled(node, path))
                return *shared;
        }
        DictionaryDecoder d(node, path);
        return T::decode(d);
    }
    // Appends the decoded value to `out` without a temporary to move: a
    // shared record is copied straight from the memo, and a record that can
    // decode into a default-constructed one (`static void decodeInPlace(const
    // DictionaryDecoder &, T &)`) is built where it stays.
    static void decodeAppending(const AnyValue &node, const CodingPathLink &path, std::vector<T> &out) {
        if constexpr (requires { T::decodesSharedOnce; }) {
            if (const T *shared = recalled(node, path)) {
                out.push_back(*shared);
                return;
            }
        }
        if constexpr (requires(const DictionaryDecoder &d, T &t) { T::decodeInPlace(d, t); }) {
            DictionaryDecoder d(node, path);
            T::decodeInPlace(d, out.emplace_back());
        } else {
            out.push_back(decode(node, path));
        }
    }

  private:
    // The memo's record for a shared node, or null when there is no memo or
    // the node is not shared.
    static const T *recalled(const AnyValue &node, const CodingPathLink &path) {
        SharedDecodeMemo *memo = SharedDecodeMemo::active();
        if (!memo || !node.isSharedDict())
            return nullptr;
        return &memo->recall<T>(node, [&] {
            DictionaryDecoder d(node, path);
            return T::decode(d);
        });
    }
};

template <> struct DictionaryCoding<std::string> {
    static std::string name() { return "String"; }
    static std::string decode(const AnyValue &node, const CodingPathLink &path) {
        if (const std::string *s = node.asText())
            return *s;
        throwTypeMismatch(name(), node, path);
    }
};

template <> struct DictionaryCoding<bool> {
    static std::string name() { return "Bool"; }
    static bool decode(const AnyValue &node, const CodingPathLink &path) {
        if (const bool *b = node.asBool())
            return *b;
        throwTypeMismatch(name(), node, path);
    }
    // A boolean node into `out`; false for any other node, left to decode.
    static bool decodePlain(const AnyValue &node, bool &out) {
        const bool *b = node.asBool();
        if (b)
            out = *b;
        return b != nullptr;
    }
};

template <> struct DictionaryCoding<double> {
    static std::string name() { return "Double"; }
    static double decode(const AnyValue &node, const CodingPathLink &path) {
        if (auto d = dictionary_coding::coerceToDouble(node))
            return *d;
        throwTypeMismatch(name(), node, path);
    }
};

template <> struct DictionaryCoding<float> {
    static std::string name() { return "Float"; }
    static float decode(const AnyValue &node, const CodingPathLink &path) {
        if (auto d = dictionary_coding::coerceToDouble(node))
            return dictionary_coding::nearestFloat(*d);
        throwTypeMismatch(name(), node, path);
    }
};

// Every integer type: the 64-bit signed rule, then the type's own range.
// Unsigned 64-bit has its own rule, so that its upper half is reachable.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct DictionaryCoding<T> {
    static std::string name() { return dictionary_coding::integerTypeName(std::is_signed_v<T>, sizeof(T)); }
    static T decode(const AnyValue &node, const CodingPathLink &path) {
        // Integer nodes, nearly all that a record reads, are taken here; the
        // shared rules below give the same answers for them.
        if (node.asInt()) {
            T v;
            if (decodePlain(node, v))
                return v;
            throwTypeMismatch(name(), node, path);
        }
        if constexpr (!std::is_signed_v<T> && sizeof(T) == 8) {
            if (auto u = dictionary_coding::coerceToUInt64(node))
                return static_cast<T>(*u);
        } else if (auto v = dictionary_coding::coerceToInt(node)) {
            if (*v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                (sizeof(T) == 8 || *v <= static_cast<std::int64_t>(std::numeric_limits<T>::max())))
                return static_cast<T>(*v);
        }
        throwTypeMismatch(name(), node, path);
    }
    // An integer node whose value T holds into `out`; false for any other
    // node, left to decode (which gives the same value or the failure).
    static bool decodePlain(const AnyValue &node, T &out) {
        const AnyValue::Int *i = node.asInt();
        if (!i)
            return false;
        if constexpr (!std::is_signed_v<T> && sizeof(T) == 8) {
            if (i->isLargeUnsigned()) {
                out = static_cast<T>(i->bits);
                return true;
            }
            if (i->value >= 0) {
                out = static_cast<T>(i->value);
                return true;
            }
        } else if (!i->isLargeUnsigned() &&
                   i->value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                   (sizeof(T) == 8 || i->value <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))) {
            out = static_cast<T>(i->value);
            return true;
        }
        return false;
    }
};

template <class T> struct DictionaryCoding<std::optional<T>> {
    static std::string name() { return "Optional<" + DictionaryCoding<T>::name() + ">"; }
    static std::optional<T> decode(const AnyValue &node, const CodingPathLink &path) {
        if (node.isNull())
            return std::nullopt;
        return decodeValue<T>(node, path);
    }
};

template <class T> struct DictionaryCoding<std::vector<T>> {
    static std::string name() { return "Array<" + DictionaryCoding<T>::name() + ">"; }
    static std::vector<T> decode(const AnyValue &node, const CodingPathLink &path) {
        const AnyList *list = node.asList();
        if (!list)
            throwTypeMismatch(name(), node, path);
        std::vector<T> out;
        out.reserve(list->size());
        // Lists of 64-bit integers and of texts whose elements already have
        // that kind are copied in one pass, without a decode per element.
        if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string>) {
            if (allOfKind(*list)) {
                for (const AnyValue &e : *list)
                    out.push_back(plain(e));
                return out;
            }
        }
        for (const AnyValue &e : *list) {
            if constexpr (requires { DictionaryCoding<T>::decodeAppending(e, path, out); })
                DictionaryCoding<T>::decodeAppending(e, path, out);
            else
                out.push_back(decodeValue<T>(e, path));
        }
        return out;
    }

  private:
    static bool allOfKind(const AnyList &list) {
        for (const AnyValue &e : list) {
            if constexpr (std::is_same_v<T, std::string>) {
                if (!e.asText())
                    return false;
            } else {
                const AnyValue::Int *i = e.asInt();
                if (!i || i->width != AnyValue::IntWidth::i64)
                    return false;
            }
        }
        return true;
    }
    static T plain(const AnyValue &e) {
        if constexpr (std::is_same_v<T, std::string>)
            return *e.asText();
        else
            return e.asInt()->value;
    }
};

// A dictionary read as a map from its texts to T; each value's errors carry
// its key.
template <class T> struct DictionaryCoding<std::map<std::string, T>> {
    static std::string name() { return "Dictionary<String, " + DictionaryCoding<T>::name() + ">"; }
    static std::map<std::string, T> decode(const AnyValue &node, const CodingPathLink &path) {
        const AnyDict *dict = node.asDict();
        if (!dict)
            throwTypeMismatch(name(), node, path);
        std::map<std::string, T> out;
        for (std::size_t i = 0; i < dict->size(); ++i) {
            CodingPathLink child{&path, dict->keyAt(i), true};
            out.emplace(std::string(dict->keyAt(i)), decodeValue<T>(dict->valueAt(i), child));
        }
        return out;
    }
};

} // namespace corvane
