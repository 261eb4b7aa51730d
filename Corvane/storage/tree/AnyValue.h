#pragma once
// The dynamic tree that the composition walk writes and the dictionary decoder
// reads: null, boolean, integer (with the width its writer stored), floating
// point, text, list, or a dictionary with text keys.
//
// Nodes are built only through the named factories, so that a string literal
// or a pointer can never silently become a boolean, nor a boolean an integer:
// the overloads that would accept them are deleted.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

class AnyValue;
using AnyList = std::vector<AnyValue>;

// A dictionary key. A string literal is kept by reference, without a copy:
// nearly every key the walk writes is one, and a tree holds millions of them.
// Any other text (a std::string, a std::string_view, a character pointer that
// is not a literal) is copied into storage the key owns. The literal form is
// accepted only for constant expressions, so a key can never refer to a
// buffer that goes away.
class AnyKey {
  public:
    template <std::size_t N>
    consteval AnyKey(const char (&literal)[N]) : data_(literal), bits_(literalLength(literal, N)) {}
    template <class P>
    requires(std::same_as<P, const char *> || std::same_as<P, char *>) AnyKey(P text)
        : AnyKey(std::string_view(text)) {}
    AnyKey(const std::string &text) : AnyKey(std::string_view(text)) {}
    AnyKey(std::string_view text) : bits_(text.size()) {
        if (!text.empty()) {
            char *copy = new char[text.size()];
            text.copy(copy, text.size());
            data_ = copy;
            bits_ |= ownedBit;
        }
    }
    AnyKey(const AnyKey &other) : data_(other.data_), bits_(other.bits_) {
        if (owned()) {
            char *copy = new char[size()];
            other.view().copy(copy, size());
            data_ = copy;
        }
    }
    AnyKey(AnyKey &&other) noexcept : data_(other.data_), bits_(other.bits_) {
        other.data_ = "";
        other.bits_ = 0;
    }
    AnyKey &operator=(AnyKey other) noexcept {
        std::swap(data_, other.data_);
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~AnyKey() {
        if (owned())
            delete[] data_;
    }

    std::string_view view() const { return {data_, size()}; }
    std::size_t size() const { return bits_ & ~ownedBit; }
    bool operator==(std::string_view text) const {
        const std::size_t n = size();
        return n == text.size() &&
               (data_ == text.data() || std::char_traits<char>::compare(data_, text.data(), n) == 0);
    }

  private:
    static constexpr std::size_t ownedBit = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);
    bool owned() const { return (bits_ & ownedBit) != 0; }
    // As std::string would take the literal: up to its first NUL.
    static consteval std::size_t literalLength(const char *s, std::size_t n) {
        std::size_t i = 0;
        while (i + 1 < n && s[i] != '\0')
            ++i;
        return i;
    }

    const char *data_ = "";
    std::size_t bits_ = 0; // the length, and the top bit when data_ is owned
};

// Text keys to nodes, kept in insertion order; setting an existing key
// replaces its value in place. Records have few keys, so lookups scan.
// Two dictionaries are equal when they hold the same keys with equal values,
// whatever the order in which the keys were set.
class AnyDict {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    AnyDict() = default;
    // The entry type is complete only further down, so copying, moving and
    // destroying are defined there (some compilers need it complete here).
    AnyDict(const AnyDict &);
    AnyDict(AnyDict &&) noexcept;
    AnyDict &operator=(const AnyDict &);
    AnyDict &operator=(AnyDict &&) noexcept;
    ~AnyDict();

    void set(AnyKey key, AnyValue value);
    const AnyValue *find(std::string_view key) const;
    AnyValue *find(std::string_view key);
    // The position of the key, or npos. The scan starts at `hint`, so a
    // reader that asks for keys in the order they were written finds each
    // one at once.
    std::size_t indexOf(std::string_view key, std::size_t hint = 0) const;
    bool contains(std::string_view key) const { return indexOf(key) != npos; }
    // False when the key is surely not held, with no scan: the quick first
    // test of indexOf, for readers that ask for keys most records lack.
    bool mayContain(std::string_view key) const { return (keyBits_ & keyBit(key)) != 0; }
    bool erase(std::string_view key);
    // Defined below, once the entry type is complete.
    std::size_t size() const;
    bool empty() const;
    void reserve(std::size_t n);

    // Every key, in stored order (a copy: for tests and tools).
    std::vector<std::string> keys() const;
    // The key and the value at a position below size(); a key's text lives
    // as long as the dictionary holds it.
    std::string_view keyAt(std::size_t i) const;
    const AnyValue &valueAt(std::size_t i) const;
    AnyValue &valueAt(std::size_t i);

    friend bool operator==(const AnyDict &, const AnyDict &);

  private:
    struct Entry;
    // One bit per class of key (by its length and last character) for every
    // key ever set: a key whose bit is clear is new, and setting it needs no
    // scan. Bits are never cleared, so a stale one only costs that scan.
    static std::uint64_t keyBit(std::string_view key) {
        const unsigned last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
        return std::uint64_t{1} << ((key.size() * 7u + last) & 63u);
    }
    std::vector<Entry> entries_;
    std::uint64_t keyBits_ = 0;
};

class AnyValue {
  public:
    enum class Kind : std::uint8_t { null, boolean, integer, floating, text, list, dict };
    // The width and signedness an integer node was stored with.
    enum class IntWidth : std::uint8_t { i64, i32, i16, i8, u64, u32, u16, u8 };

    struct Int {
        std::int64_t value = 0; // the value for signed widths and unsigned values below 2^63
        std::uint64_t bits = 0; // the stored bits, for unsigned 64-bit values
        IntWidth width = IntWidth::i64;

        // An unsigned 64-bit value above the signed maximum, held in `bits` only.
        bool isLargeUnsigned() const {
            return width == IntWidth::u64 &&
                   bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        }
        // Integer nodes compare by the number they hold, not by their width.
        friend bool operator==(const Int &a, const Int &b) {
            if (a.isLargeUnsigned() || b.isLargeUnsigned())
                return a.isLargeUnsigned() && b.isLargeUnsigned() && a.bits == b.bits;
            return a.value == b.value;
        }
    };
    struct Float {
        double value = 0;
        bool single = false; // stored as a single-precision float
        // Compares the number only (so NaN never equals itself).
        friend bool operator==(const Float &a, const Float &b) { return a.value == b.value; }
    };

    AnyValue() noexcept {} // null
    AnyValue(const AnyValue &other) {
        if (isPlain(other.tag_))
            copyPlain(other);
        else
            takeFrom(other);
    }
    AnyValue(AnyValue &&other) noexcept {
        if (isPlain(other.tag_))
            copyPlain(other);
        else
            takeFrom(std::move(other));
    }
    AnyValue &operator=(const AnyValue &other) {
        if (this != &other) {
            AnyValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    AnyValue &operator=(AnyValue &&other) noexcept {
        if (this != &other) {
            destroy();
            if (isPlain(other.tag_))
                copyPlain(other);
            else
                takeFrom(std::move(other));
        }
        return *this;
    }
    ~AnyValue() { destroy(); }

    static AnyValue null() { return AnyValue(); }
    static AnyValue boolean(bool b) {
        AnyValue v;
        v.emplace<Tag::boolean>(&Payload::b, b);
        return v;
    }
    static AnyValue integer(std::int64_t v) {
        return ofInt(Int{v, static_cast<std::uint64_t>(v), IntWidth::i64});
    }
    static AnyValue int32(std::int32_t v) {
        return ofInt(Int{v, static_cast<std::uint64_t>(std::int64_t{v}), IntWidth::i32});
    }
    static AnyValue uint32(std::uint32_t v) { return ofInt(Int{std::int64_t{v}, v, IntWidth::u32}); }
    static AnyValue uint64(std::uint64_t v) {
        return ofInt(Int{static_cast<std::int64_t>(v), v, IntWidth::u64});
    }
    // For the narrower widths; the value is taken as the writer gives it.
    static AnyValue integerOfWidth(std::int64_t v, IntWidth w) {
        return ofInt(Int{v, static_cast<std::uint64_t>(v), w});
    }
    static AnyValue number(double d) {
        AnyValue v;
        v.emplace<Tag::floating>(&Payload::f, Float{d, false});
        return v;
    }
    static AnyValue float32(float f) {
        AnyValue v;
        v.emplace<Tag::floating>(&Payload::f, Float{f, true});
        return v;
    }
    static AnyValue text(std::string s) {
        AnyValue v;
        v.emplace<Tag::text>(&Payload::s, std::move(s));
        return v;
    }
    static AnyValue list(AnyList l) {
        AnyValue v;
        v.emplace<Tag::list>(&Payload::l, std::move(l));
        return v;
    }
    static AnyValue dict(AnyDict d) {
        AnyValue v;
        v.emplace<Tag::dict>(&Payload::d, std::move(d));
        return v;
    }
    // A dictionary node whose copies share one set of entries: for a record
    // that thousands of nodes repeat (the cached records of a walk), a copy
    // costs a reference count, not the entries. Readers see an ordinary
    // dictionary; changing one through asDict() first gives that node its
    // own copy of the entries, so the other holders never see the change.
    static AnyValue sharedDict(AnyDict d) {
        AnyValue v;
        v.emplace<Tag::shared>(&Payload::sp, std::make_shared<const AnyDict>(std::move(d)));
        return v;
    }
    // The same for a list: a copy shares the elements, and changing one
    // through asList() first gives that node its own copy.
    static AnyValue sharedList(AnyList l) {
        AnyValue v;
        v.emplace<Tag::sharedList>(&Payload::spl, std::make_shared<const AnyList>(std::move(l)));
        return v;
    }

    // A boolean only from a bool: boolean("yes") or boolean(1) do not compile.
    template <class T>
    requires(!std::same_as<T, bool>) static AnyValue boolean(T) = delete;
    // No number from a bool: integer(true) does not compile.
    template <class T>
    requires std::same_as<T, bool>
    static AnyValue integer(T) = delete;
    template <class T>
    requires std::same_as<T, bool>
    static AnyValue int32(T) = delete;
    template <class T>
    requires std::same_as<T, bool>
    static AnyValue uint32(T) = delete;
    template <class T>
    requires std::same_as<T, bool>
    static AnyValue uint64(T) = delete;
    template <class T>
    requires std::same_as<T, bool>
    static AnyValue number(T) = delete;
    static AnyValue text(std::nullptr_t) = delete;

    Kind kind() const {
        if (tag_ == Tag::shared)
            return Kind::dict;
        if (tag_ == Tag::sharedList)
            return Kind::list;
        return static_cast<Kind>(tag_);
    }
    bool isNull() const { return tag_ == Tag::null; }

    // Typed access; each returns null when the node is of another kind.
    const bool *asBool() const { return tag_ == Tag::boolean ? &u_.b : nullptr; }
    const Int *asInt() const { return tag_ == Tag::integer ? &u_.i : nullptr; }
    const Float *asFloat() const { return tag_ == Tag::floating ? &u_.f : nullptr; }
    const std::string *asText() const { return tag_ == Tag::text ? &u_.s : nullptr; }
    const AnyList *asList() const {
        if (tag_ == Tag::sharedList)
            return u_.spl ? u_.spl.get() : &emptyList();
        return tag_ == Tag::list ? &u_.l : nullptr;
    }
    // A shared list becomes this node's own copy first.
    AnyList *asList() {
        if (tag_ == Tag::sharedList)
            unshareList();
        return tag_ == Tag::list ? &u_.l : nullptr;
    }
    const AnyDict *asDict() const {
        if (tag_ == Tag::shared)
            return u_.sp ? u_.sp.get() : &emptyDict();
        return tag_ == Tag::dict ? &u_.d : nullptr;
    }
    // A shared dictionary becomes this node's own copy first.
    AnyDict *asDict() {
        if (tag_ == Tag::shared)
            unshare();
        return tag_ == Tag::dict ? &u_.d : nullptr;
    }
    // True for a node made by sharedDict whose entries are still shared.
    bool isSharedDict() const { return tag_ == Tag::shared; }
    // The same for a node made by sharedList.
    bool isSharedList() const { return tag_ == Tag::sharedList; }

    // A short name of the node's kind, with the width of a number
    // ("Null", "Bool", "Int64", "UInt32", "Double", "Float", "String", "Array", "Dictionary").
    std::string_view kindName() const;

    // JSON text with every dictionary's keys in ascending byte order; compact
    // when indent < 0. Non-finite numbers are written as null.
    std::string toJSON(int indent = -1) const;
    // Reads JSON text into a tree (whole numbers become 64-bit integers, or
    // unsigned 64-bit above the signed maximum). Throws CorvaneError when the
    // text is not JSON or nests deeper than 512 levels.
    static AnyValue fromJSON(std::string_view json);

    // A shared dictionary or list equals an owned one with the same elements.
    friend bool operator==(const AnyValue &a, const AnyValue &b);

  private:
    // The kinds in the order of Kind, then a dictionary whose entries are
    // shared and a list whose elements are.
    enum class Tag : std::uint8_t { null, boolean, integer, floating, text, list, dict, shared, sharedList };
    // A tagged union rather than a std::variant: trees are built by moving
    // nodes into place, and a node of a plain kind (null, boolean, number),
    // most of a walk's nodes, then moves as a copy of its bytes and needs
    // nothing done to destroy it.
    union Payload {
        Payload() noexcept {}
        ~Payload() {}
        bool b;
        Int i;
        Float f;
        std::string s;
        AnyList l;
        AnyDict d;
        std::shared_ptr<const AnyDict> sp;
        std::shared_ptr<const AnyList> spl;
    };
    static constexpr bool isPlain(Tag t) { return t <= Tag::floating; }
    // Starts this null node as a copy of a plain node: its bytes, without
    // asking which member they are (most of a tree's nodes are plain).
    void copyPlain(const AnyValue &other) noexcept {
        std::memcpy(static_cast<void *>(&u_), static_cast<const void *>(&other.u_), sizeof(Payload));
        tag_ = other.tag_;
    }

    // Starts the member of kind T from `args`; the node is null before.
    template <Tag T, class M, class... Args> void emplace(M Payload::*member, Args &&...args) {
        using Member = std::remove_reference_t<decltype(u_.*member)>;
        ::new (static_cast<void *>(&(u_.*member))) Member(std::forward<Args>(args)...);
        tag_ = T;
    }
    static AnyValue ofInt(Int i) {
        AnyValue v;
        v.emplace<Tag::integer>(&Payload::i, i);
        return v;
    }
    // Starts this null node as a copy of `other`, or, given an rvalue, with
    // its member moved out; that leaves `other` of its kind, as a moved-from
    // member is.
    template <class Other> void takeFrom(Other &&other) noexcept(!std::is_lvalue_reference_v<Other>);
    // Ends the member and makes the node null.
    void destroy() noexcept {
        if (!isPlain(tag_))
            destroyMember();
        tag_ = Tag::null;
    }
    void destroyMember() noexcept;
    void unshare();
    void unshareList();
    // What a shared node reads as once its elements were moved to another
    // node: empty, like a moved-from list or dictionary, rather than nothing.
    // Defined below, once the dictionary's entry type is complete.
    static const AnyList &emptyList();
    static const AnyDict &emptyDict();

    Payload u_;
    Tag tag_ = Tag::null;
};

struct AnyDict::Entry {
    // A constructor, not an aggregate: emplace_back builds entries in place
    // on compilers without parenthesised aggregate initialisation too. It
    // takes its parts by reference, so that each is moved once, not twice.
    Entry(AnyKey &&k, AnyValue &&v) : key(std::move(k)), value(std::move(v)) {}
    AnyKey key;
    AnyValue value;
};

inline std::size_t AnyDict::indexOf(std::string_view key, std::size_t hint) const {
    if (!mayContain(key))
        return npos;
    const std::size_t n = entries_.size();
    if (hint >= n)
        hint = 0;
    for (std::size_t i = hint; i < n; ++i)
        if (entries_[i].key == key)
            return i;
    for (std::size_t i = 0; i < hint; ++i)
        if (entries_[i].key == key)
            return i;
    return npos;
}

inline void AnyDict::set(AnyKey key, AnyValue value) {
    const std::uint64_t bit = keyBit(key.view());
    if (keyBits_ & bit) {
        if (const std::size_t i = indexOf(key.view()); i != npos) {
            entries_[i].value = std::move(value);
            return;
        }
    }
    keyBits_ |= bit;
    // Most records are small: the first block holds two entries rather than one.
    if (entries_.size() == entries_.capacity())
        entries_.reserve(entries_.empty() ? 2 : 2 * entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

inline const AnyValue *AnyDict::find(std::string_view key) const {
    std::size_t i = indexOf(key);
    return i == npos ? nullptr : &entries_[i].value;
}

inline AnyValue *AnyDict::find(std::string_view key) {
    std::size_t i = indexOf(key);
    return i == npos ? nullptr : &entries_[i].value;
}

inline bool AnyDict::erase(std::string_view key) {
    std::size_t i = indexOf(key);
    if (i == npos)
        return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

template <class Other>
inline void AnyValue::takeFrom(Other &&other) noexcept(!std::is_lvalue_reference_v<Other>) {
    // Each case forwards the member it reads, so an rvalue's member is moved
    // and an lvalue's copied.
    switch (other.tag_) {
    case Tag::null:
        break;
    case Tag::boolean:
        emplace<Tag::boolean>(&Payload::b, other.u_.b);
        break;
    case Tag::integer:
        emplace<Tag::integer>(&Payload::i, other.u_.i);
        break;
    case Tag::floating:
        emplace<Tag::floating>(&Payload::f, other.u_.f);
        break;
    case Tag::text:
        emplace<Tag::text>(&Payload::s, std::forward<Other>(other).u_.s);
        break;
    case Tag::list:
        emplace<Tag::list>(&Payload::l, std::forward<Other>(other).u_.l);
        break;
    case Tag::dict:
        emplace<Tag::dict>(&Payload::d, std::forward<Other>(other).u_.d);
        break;
    case Tag::shared:
        emplace<Tag::shared>(&Payload::sp, std::forward<Other>(other).u_.sp);
        break;
    case Tag::sharedList:
        emplace<Tag::sharedList>(&Payload::spl, std::forward<Other>(other).u_.spl);
        break;
    }
}

inline void AnyValue::destroyMember() noexcept {
    switch (tag_) {
    case Tag::text:
        u_.s.~basic_string();
        break;
    case Tag::list:
        u_.l.~AnyList();
        break;
    case Tag::dict:
        u_.d.~AnyDict();
        break;
    case Tag::shared:
        u_.sp.~shared_ptr();
        break;
    case Tag::sharedList:
        u_.spl.~shared_ptr();
        break;
    default:
        break;
    }
}

inline void AnyValue::unshare() {
    AnyDict own = u_.sp ? *u_.sp : AnyDict();
    destroy();
    emplace<Tag::dict>(&Payload::d, std::move(own));
}

inline const AnyList &AnyValue::emptyList() {
    static const AnyList empty;
    return empty;
}

inline const AnyDict &AnyValue::emptyDict() {
    static const AnyDict empty;
    return empty;
}

inline void AnyValue::unshareList() {
    AnyList own = u_.spl ? *u_.spl : AnyList();
    destroy();
    emplace<Tag::list>(&Payload::l, std::move(own));
}

inline bool operator==(const AnyValue &a, const AnyValue &b) {
    if (a.kind() == AnyValue::Kind::dict && b.kind() == AnyValue::Kind::dict)
        return *a.asDict() == *b.asDict();
    if (a.kind() == AnyValue::Kind::list && b.kind() == AnyValue::Kind::list)
        return *a.asList() == *b.asList();
    if (a.tag_ != b.tag_)
        return false;
    using Tag = AnyValue::Tag;
    switch (a.tag_) {
    case Tag::null:
        return true;
    case Tag::boolean:
        return a.u_.b == b.u_.b;
    case Tag::integer:
        return a.u_.i == b.u_.i;
    case Tag::floating:
        return a.u_.f == b.u_.f;
    case Tag::text:
        return a.u_.s == b.u_.s;
    case Tag::list:
    case Tag::dict:
    case Tag::shared:
    case Tag::sharedList:
        break;
    }
    return false;
}

inline AnyDict::AnyDict(const AnyDict &) = default;
inline AnyDict::AnyDict(AnyDict &&) noexcept = default;
inline AnyDict &AnyDict::operator=(const AnyDict &) = default;
inline AnyDict &AnyDict::operator=(AnyDict &&) noexcept = default;
inline AnyDict::~AnyDict() = default;
inline std::size_t AnyDict::size() const {
    return entries_.size();
}
inline bool AnyDict::empty() const {
    return entries_.empty();
}
inline void AnyDict::reserve(std::size_t n) {
    entries_.reserve(n);
}
inline std::string_view AnyDict::keyAt(std::size_t i) const {
    return entries_[i].key.view();
}
inline const AnyValue &AnyDict::valueAt(std::size_t i) const {
    return entries_[i].value;
}
inline AnyValue &AnyDict::valueAt(std::size_t i) {
    return entries_[i].value;
}

inline bool operator==(const AnyDict &a, const AnyDict &b) {
    if (a.entries_.size() != b.entries_.size())
        return false;
    // Keys are unique within a dictionary, so equal sizes and every key of
    // `a` found in `b` with an equal value means the same set of entries.
    for (std::size_t i = 0; i < a.entries_.size(); ++i) {
        std::size_t j = b.indexOf(a.entries_[i].key.view(), i);
        if (j == AnyDict::npos || !(a.entries_[i].value == b.entries_[j].value))
            return false;
    }
    return true;
}

} // namespace corvane
