#pragma once
// The decoded value of one AAF property and the small types around it.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// The stored form of a property.
enum class AAFPropertyFormat : std::uint16_t {
    data = 0x82,
    dataStream = 0x42,
    strongRef = 0x22,
    strongRefVector = 0x32,
    strongRefSet = 0x3A,
    weakRef = 0x02,
    weakRefVector = 0x12,
    weakRefSet = 0x1A,
    weakRefStoredObjectID = 0x03,
    uniqueObjectID = 0x86,
    opaqueStream = 0x40,
    dataVector = 0xD2,
    dataSet = 0xDA,
};
// The case with that raw value, or absent (the whole 16-bit value is compared).
std::optional<AAFPropertyFormat> propertyFormatFromRaw(std::uint16_t raw);

struct WeakRefKey {
    using Key = std::variant<AUID, MobID>;
    std::uint16_t weakrefIndex = 0;
    std::uint16_t keyPID = 0;
    Key key;
    std::optional<std::string> resolvedPath;
    friend bool operator==(const WeakRefKey &, const WeakRefKey &) = default;
};

// One element of a strong collection. Its storage is named by the
// collection's name and its local key ("Name{1a}"), or by the collection's
// name alone when the collection's index could not be read. The name is
// held once by the collection: a long track's thousands of components
// would otherwise each carry a copy.
struct AAFRef {
    using Key = std::variant<std::uint32_t /* localKey */, AUID, MobID>;
    std::optional<std::uint32_t> localKey;
    std::optional<Key> key;
    friend bool operator==(const AAFRef &, const AAFRef &) = default;
};

// The storage name of an element of the collection `collection`, built in
// place for the names files hold, so that following a reference allocates
// nothing for its name.
class ElementStorageName {
  public:
    ElementStorageName(std::string_view collection, const AAFRef &ref);
    ElementStorageName(const ElementStorageName &) = delete;
    ElementStorageName &operator=(const ElementStorageName &) = delete;

    std::string_view view() const { return long_.empty() ? std::string_view(inPlace_, size_) : long_; }
    std::string str() const { return std::string(view()); }

  private:
    char inPlace_[64];
    std::size_t size_ = 0;
    std::string long_;
};

// An instant with whole seconds since 1970-01-01T00:00:00Z and a fraction, so
// that every year the format can store (up to 9999) is representable.
struct AAFInstant {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    friend bool operator==(const AAFInstant &, const AAFInstant &) = default;
};

// Calendar components; the decoders say which are set.
struct AAFDateComponents {
    std::optional<std::int64_t> year, month, day, hour, minute, second, nanosecond;
    friend bool operator==(const AAFDateComponents &, const AAFDateComponents &) = default;
};

struct AAFValue;
struct AAFRecordField;

// One alternative per case; wrappers keep cases with equal payload types apart.
namespace aafv {
struct VersionType {
    std::uint8_t major = 0, minor = 0;
    friend bool operator==(const VersionType &, const VersionType &) = default;
};
struct UTF16String {
    std::string text;
    friend bool operator==(const UTF16String &, const UTF16String &) = default;
};
struct Rational {
    std::int32_t numerator = 0, denominator = 0;
    friend bool operator==(const Rational &, const Rational &) = default;
};
struct EnumValue {
    std::string typeName;
    std::optional<std::string> label;
    std::int64_t rawInt = 0;
    friend bool operator==(const EnumValue &, const EnumValue &) = default;
};
struct StrongRef {
    std::string storageName;
    friend bool operator==(const StrongRef &, const StrongRef &) = default;
};
struct Timestamp {
    AAFInstant instant;
    friend bool operator==(const Timestamp &, const Timestamp &) = default;
};
struct DateStruct {
    AAFDateComponents components;
    friend bool operator==(const DateStruct &, const DateStruct &) = default;
};
struct TimeStruct {
    AAFDateComponents components;
    friend bool operator==(const TimeStruct &, const TimeStruct &) = default;
};
struct Record {
    std::string typeName;
    std::vector<AAFRecordField> fields;
    friend bool operator==(const Record &, const Record &);
};
struct ByteArray {
    Bytes bytes;
    friend bool operator==(const ByteArray &, const ByteArray &) = default;
};
struct AUIDArray {
    std::vector<AUID> elements;
    friend bool operator==(const AUIDArray &, const AUIDArray &) = default;
};
struct Int64Array {
    std::vector<std::int64_t> elements;
    friend bool operator==(const Int64Array &, const Int64Array &) = default;
};
struct UInt32Array {
    std::vector<std::uint32_t> elements;
    friend bool operator==(const UInt32Array &, const UInt32Array &) = default;
};
struct StringArray {
    std::vector<std::string> elements;
    friend bool operator==(const StringArray &, const StringArray &) = default;
};
struct Array {
    std::string typeName;
    std::vector<AAFValue> elements;
    friend bool operator==(const Array &, const Array &);
};
struct ExtEnum {
    std::string typeName;
    std::optional<std::string> label;
    AUID auid;
    friend bool operator==(const ExtEnum &, const ExtEnum &) = default;
};
struct Indirect {
    AUID typedefAUID;
    std::shared_ptr<const AAFValue> value;
    friend bool operator==(const Indirect &, const Indirect &);
};
struct WeakRef {
    WeakRefKey key;
    friend bool operator==(const WeakRef &, const WeakRef &) = default;
};
// A strong collection: its name, which names its elements' storages, and
// its elements in stored order.
struct StrongRefVector {
    std::string name;
    std::vector<AAFRef> refs;
    ElementStorageName storageName(const AAFRef &ref) const { return ElementStorageName(name, ref); }
    friend bool operator==(const StrongRefVector &, const StrongRefVector &) = default;
};
struct StrongRefSet {
    std::string name;
    std::vector<AAFRef> refs;
    ElementStorageName storageName(const AAFRef &ref) const { return ElementStorageName(name, ref); }
    friend bool operator==(const StrongRefSet &, const StrongRefSet &) = default;
};
struct WeakRefVector {
    std::vector<WeakRefKey> keys;
    friend bool operator==(const WeakRefVector &, const WeakRefVector &) = default;
};
struct WeakRefSet {
    std::vector<WeakRefKey> keys;
    friend bool operator==(const WeakRefSet &, const WeakRefSet &) = default;
};
struct DataStream {
    std::string streamName;
    friend bool operator==(const DataStream &, const DataStream &) = default;
};
struct Raw {
    Bytes bytes;
    friend bool operator==(const Raw &, const Raw &) = default;
};
} // namespace aafv

namespace aafv {
// A large alternative kept behind a pointer, so that every value stays small:
// the common cases (integers, identifiers, names, reference lists) fit in 32
// bytes, and the rare large ones must not make every value pay for them.
// Copies are deep; a moved-from box reads as the default value.
template <typename T> class Boxed {
  public:
    explicit Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed &other) : p_(std::make_unique<T>(other.ref())) {}
    Boxed(Boxed &&) noexcept = default;
    Boxed &operator=(const Boxed &other) {
        if (this != &other)
            p_ = std::make_unique<T>(other.ref());
        return *this;
    }
    Boxed &operator=(Boxed &&) noexcept = default;
    ~Boxed() = default;

    const T &ref() const { return p_ ? *p_ : empty(); }
    friend bool operator==(const Boxed &a, const Boxed &b) { return a.ref() == b.ref(); }

  private:
    static const T &empty() {
        static const T value{};
        return value;
    }
    std::unique_ptr<T> p_;
};

// A large alternative that copies share: it never changes once built, so a
// copy may point at the same value, and equal stored bytes may decode to one
// value (a file's many components point at the same few definitions). A
// moved-from share reads as the default value.
template <typename T> class Shared {
  public:
    explicit Shared(T value) : p_(std::make_shared<const T>(std::move(value))) {}
    explicit Shared(std::shared_ptr<const T> value) : p_(std::move(value)) {}

    const T &ref() const { return p_ ? *p_ : empty(); }
    friend bool operator==(const Shared &a, const Shared &b) { return a.p_ == b.p_ || a.ref() == b.ref(); }

  private:
    static const T &empty() {
        static const T value{};
        return value;
    }
    std::shared_ptr<const T> p_;
};

template <typename T> struct Stored { using type = T; };
template <> struct Stored<EnumValue> { using type = Boxed<EnumValue>; };
template <> struct Stored<DateStruct> { using type = Boxed<DateStruct>; };
template <> struct Stored<TimeStruct> { using type = Boxed<TimeStruct>; };
template <> struct Stored<Record> { using type = Boxed<Record>; };
template <> struct Stored<Array> { using type = Boxed<Array>; };
template <> struct Stored<ExtEnum> { using type = Boxed<ExtEnum>; };
template <> struct Stored<WeakRef> { using type = Shared<WeakRef>; };
template <typename T> using StoredType = typename Stored<T>::type;
template <typename T> inline constexpr bool isBoxed = !std::is_same_v<StoredType<T>, T>;
template <typename T> inline constexpr bool isBox = false;
template <typename T> inline constexpr bool isBox<Boxed<T>> = true;
template <typename T> inline constexpr bool isBox<Shared<T>> = true;
} // namespace aafv

// The 34 cases in their fixed order; `AAFValue::Case` numbers them from 0.
// Alternatives larger than 32 bytes are stored boxed or shared (see aafv::Stored).
using AAFValueStorage = std::variant<std::uint8_t,                       // uint8
                                     bool,                               // bool
                                     std::int16_t,                       // int16
                                     std::uint16_t,                      // uint16
                                     std::int32_t,                       // int32
                                     std::uint32_t,                      // uint32
                                     std::int64_t,                       // int64
                                     std::uint64_t,                      // uint64
                                     aafv::VersionType,                  // versionType
                                     AUID,                               // auid
                                     MobID,                              // mobID
                                     aafv::UTF16String,                  // utf16String
                                     aafv::Rational,                     // rational
                                     aafv::StoredType<aafv::EnumValue>,  // enumValue
                                     aafv::StrongRef,                    // strongRef
                                     aafv::Timestamp,                    // timestamp
                                     aafv::StoredType<aafv::DateStruct>, // dateStruct
                                     aafv::StoredType<aafv::TimeStruct>, // timeStruct
                                     aafv::StoredType<aafv::Record>,     // record
                                     aafv::ByteArray,                    // byteArray
                                     aafv::AUIDArray,                    // auidArray
                                     aafv::Int64Array,                   // int64Array
                                     aafv::UInt32Array,                  // uint32Array
                                     aafv::StringArray,                  // stringArray
                                     aafv::StoredType<aafv::Array>,      // array
                                     aafv::StoredType<aafv::ExtEnum>,    // extEnum
                                     aafv::Indirect,                     // indirect
                                     aafv::StoredType<aafv::WeakRef>,    // weakRef
                                     aafv::StrongRefVector,              // strongRefVector
                                     aafv::StrongRefSet,                 // strongRefSet
                                     aafv::WeakRefVector,                // weakRefVector
                                     aafv::WeakRefSet,                   // weakRefSet
                                     aafv::DataStream,                   // dataStream
                                     aafv::Raw                           // raw
                                     >;

struct AAFValue {
    enum class Case : std::uint8_t {
        uint8,
        boolean,
        int16,
        uint16,
        int32,
        uint32,
        int64,
        uint64,
        versionType,
        auid,
        mobID,
        utf16String,
        rational,
        enumValue,
        strongRef,
        timestamp,
        dateStruct,
        timeStruct,
        record,
        byteArray,
        auidArray,
        int64Array,
        uint32Array,
        stringArray,
        array,
        extEnum,
        indirect,
        weakRef,
        strongRefVector,
        strongRefSet,
        weakRefVector,
        weakRefSet,
        dataStream,
        raw,
    };

    AAFValueStorage v;

    AAFValue(); // defined below, once AAFRecordField is complete
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AAFValue>>>
    AAFValue(T &&x) : v(store(std::forward<T>(x))) {}

    Case valueCase() const { return static_cast<Case>(v.index()); }
    template <typename T> const T *get() const {
        if constexpr (aafv::isBoxed<T>) {
            const auto *boxed = std::get_if<aafv::StoredType<T>>(&v);
            return boxed ? &boxed->ref() : nullptr;
        } else {
            return std::get_if<T>(&v);
        }
    }
    // Calls f with the value's case, boxed cases unwrapped.
    template <typename F> decltype(auto) visit(F &&f) const {
        return std::visit(
            [&f](const auto &x) -> decltype(auto) {
                if constexpr (aafv::isBox<std::decay_t<decltype(x)>>)
                    return f(x.ref());
                else
                    return f(x);
            },
            v);
    }

    friend bool operator==(const AAFValue &a, const AAFValue &b) { return a.v == b.v; }

  private:
    template <typename T> static decltype(auto) store(T &&x) {
        using D = std::decay_t<T>;
        if constexpr (aafv::isBoxed<D>)
            return aafv::StoredType<D>(std::forward<T>(x));
        else
            return std::forward<T>(x);
    }
};

struct AAFRecordField {
    std::string name;
    AAFValue value;
    friend bool operator==(const AAFRecordField &, const AAFRecordField &) = default;
};

// Out of line: building the variant may destroy it, which needs every
// alternative complete (clang checks this where the constructor is defined).
inline AAFValue::AAFValue() : v(aafv::Raw{}) {}

namespace aafv {
inline bool operator==(const Record &a, const Record &b) {
    return a.typeName == b.typeName && a.fields == b.fields;
}
inline bool operator==(const Array &a, const Array &b) {
    return a.typeName == b.typeName && a.elements == b.elements;
}
inline bool operator==(const Indirect &a, const Indirect &b) {
    if (!(a.typedefAUID == b.typedefAUID))
        return false;
    if (!a.value || !b.value)
        return !a.value && !b.value;
    return *a.value == *b.value;
}
} // namespace aafv

inline std::optional<AAFPropertyFormat> propertyFormatFromRaw(std::uint16_t raw) {
    switch (raw) {
    case 0x82:
    case 0x42:
    case 0x22:
    case 0x32:
    case 0x3A:
    case 0x02:
    case 0x12:
    case 0x1A:
    case 0x03:
    case 0x86:
    case 0x40:
    case 0xD2:
    case 0xDA:
        return static_cast<AAFPropertyFormat>(raw);
    default:
        return std::nullopt;
    }
}

} // namespace corvane

template <> struct std::hash<corvane::WeakRefKey::Key> {
    std::size_t operator()(const corvane::WeakRefKey::Key &k) const noexcept {
        if (auto *a = std::get_if<corvane::AUID>(&k))
            return std::hash<corvane::AUID>{}(*a) * 2;
        return std::hash<corvane::MobID>{}(std::get<corvane::MobID>(k)) * 2 + 1;
    }
};
