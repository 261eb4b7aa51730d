#pragma once
// The dynamic tree that the composition walk writes and the dictionary decoder
// reads: null, boolean, integer (with the width its writer stored), floating
// point, text, list, or a dictionary with text keys.
//
// Nodes are built only through the named factories, so that a string literal
// or a pointer can never silently become a boolean or an integer.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

class AnyValue;
using AnyList = std::vector<AnyValue>;

// Text keys to nodes, kept in insertion order; setting an existing key
// replaces its value in place. Records have few keys, so lookups scan.
class AnyDict {
public:
    AnyDict() = default;

    void set(std::string key, AnyValue value);
    const AnyValue *find(std::string_view key) const;
    AnyValue *find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool erase(std::string_view key);
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    void reserve(std::size_t n);

    const std::vector<std::string> &keys() const { return keys_; }
    const std::vector<AnyValue> &values() const { return values_; }
    std::vector<AnyValue> &values() { return values_; }

    friend bool operator==(const AnyDict &, const AnyDict &);

private:
    std::vector<std::string> keys_;
    std::vector<AnyValue> values_;
};

class AnyValue {
public:
    enum class Kind : std::uint8_t { null, boolean, integer, floating, text, list, dict };
    // The width and signedness an integer node was stored with.
    enum class IntWidth : std::uint8_t { i64, i32, i16, i8, u64, u32, u16, u8 };

    struct Int {
        std::int64_t value = 0;  // the value for signed widths and unsigned values below 2^63
        std::uint64_t bits = 0;  // the stored bits, for unsigned 64-bit values
        IntWidth width = IntWidth::i64;
        friend bool operator==(const Int &, const Int &) = default;
    };
    struct Float {
        double value = 0;
        bool single = false; // stored as a single-precision float
        friend bool operator==(const Float &, const Float &) = default;
    };

    AnyValue() = default; // null

    static AnyValue null() { return AnyValue(); }
    static AnyValue boolean(bool b) { return AnyValue(Storage(std::in_place_index<1>, b)); }
    static AnyValue integer(std::int64_t v) { return AnyValue(Storage(std::in_place_index<2>, Int{v, static_cast<std::uint64_t>(v), IntWidth::i64})); }
    static AnyValue int32(std::int32_t v) { return AnyValue(Storage(std::in_place_index<2>, Int{v, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), IntWidth::i32})); }
    static AnyValue uint32(std::uint32_t v) { return AnyValue(Storage(std::in_place_index<2>, Int{static_cast<std::int64_t>(v), v, IntWidth::u32})); }
    static AnyValue uint64(std::uint64_t v) { return AnyValue(Storage(std::in_place_index<2>, Int{static_cast<std::int64_t>(v), v, IntWidth::u64})); }
    static AnyValue integerOfWidth(std::int64_t v, IntWidth w) { return AnyValue(Storage(std::in_place_index<2>, Int{v, static_cast<std::uint64_t>(v), w})); }
    static AnyValue number(double d) { return AnyValue(Storage(std::in_place_index<3>, Float{d, false})); }
    static AnyValue float32(float f) { return AnyValue(Storage(std::in_place_index<3>, Float{f, true})); }
    static AnyValue text(std::string s) { return AnyValue(Storage(std::in_place_index<4>, std::move(s))); }
    static AnyValue list(AnyList l) { return AnyValue(Storage(std::in_place_index<5>, std::move(l))); }
    static AnyValue dict(AnyDict d) { return AnyValue(Storage(std::in_place_index<6>, std::move(d))); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // Typed access; each returns null when the node is of another kind.
    const bool *asBool() const { return std::get_if<1>(&storage_); }
    const Int *asInt() const { return std::get_if<2>(&storage_); }
    const Float *asFloat() const { return std::get_if<3>(&storage_); }
    const std::string *asText() const { return std::get_if<4>(&storage_); }
    const AnyList *asList() const { return std::get_if<5>(&storage_); }
    AnyList *asList() { return std::get_if<5>(&storage_); }
    const AnyDict *asDict() const { return std::get_if<6>(&storage_); }
    AnyDict *asDict() { return std::get_if<6>(&storage_); }

    friend bool operator==(const AnyValue &a, const AnyValue &b) { return a.storage_ == b.storage_; }

private:
    using Storage = std::variant<std::monostate, bool, Int, Float, std::string, AnyList, AnyDict>;
    explicit AnyValue(Storage s) : storage_(std::move(s)) {}
    Storage storage_;
};

inline void AnyDict::set(std::string key, AnyValue value) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) {
            values_[i] = std::move(value);
            return;
        }
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
}

inline const AnyValue *AnyDict::find(std::string_view key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return &values_[i];
    return nullptr;
}

inline AnyValue *AnyDict::find(std::string_view key) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return &values_[i];
    return nullptr;
}

inline bool AnyDict::erase(std::string_view key) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) {
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

inline void AnyDict::reserve(std::size_t n) {
    keys_.reserve(n);
    values_.reserve(n);
}

inline bool operator==(const AnyDict &a, const AnyDict &b) { return a.keys_ == b.keys_ && a.values_ == b.values_; }

} // namespace corvane
