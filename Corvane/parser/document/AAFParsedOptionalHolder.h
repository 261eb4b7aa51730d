#pragma once
// A rarely present member of a record, held as one pointer instead of inline:
// a clip has several members that nearly every clip leaves absent (a rendered
// effect, merged components, the walk's notes), and inline each of them costs
// its full size on every clip. The holder reads like the std::optional it
// replaces: tested as a bool, read through `*` and `->`, assigned a value or
// std::nullopt, reset; copying copies the value.
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvane {

template <class T> class AAFParsedOptionalHolder {
  public:
    using value_type = T;

    AAFParsedOptionalHolder() noexcept = default;
    AAFParsedOptionalHolder(std::nullopt_t) noexcept {}
    AAFParsedOptionalHolder(T value) : value_(std::make_unique<T>(std::move(value))) {}
    AAFParsedOptionalHolder(std::optional<T> value) {
        if (value)
            value_ = std::make_unique<T>(std::move(*value));
    }
    AAFParsedOptionalHolder(const AAFParsedOptionalHolder &other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    AAFParsedOptionalHolder(AAFParsedOptionalHolder &&) noexcept = default;
    AAFParsedOptionalHolder &operator=(const AAFParsedOptionalHolder &other) {
        if (this != &other)
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    AAFParsedOptionalHolder &operator=(AAFParsedOptionalHolder &&) noexcept = default;
    AAFParsedOptionalHolder &operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    template <class U = T>
    requires std::is_constructible_v<T, U &&> AAFParsedOptionalHolder &operator=(U &&value) {
        if (value_)
            *value_ = std::forward<U>(value);
        else
            value_ = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }

    explicit operator bool() const noexcept { return value_ != nullptr; }
    bool has_value() const noexcept { return value_ != nullptr; }
    T &operator*() noexcept { return *value_; }
    const T &operator*() const noexcept { return *value_; }
    T *operator->() noexcept { return value_.get(); }
    const T *operator->() const noexcept { return value_.get(); }
    T &value() {
        if (!value_)
            throw std::bad_optional_access();
        return *value_;
    }
    const T &value() const {
        if (!value_)
            throw std::bad_optional_access();
        return *value_;
    }
    template <class... Args> T &emplace(Args &&...args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() noexcept { value_.reset(); }

    friend bool operator==(const AAFParsedOptionalHolder &a, const AAFParsedOptionalHolder &b) {
        if (!a || !b)
            return !a && !b;
        return *a == *b;
    }
    friend bool operator==(const AAFParsedOptionalHolder &a, std::nullopt_t) noexcept { return !a; }

  private:
    std::unique_ptr<T> value_;
};

// Read as the std::optional it stands for: a null node is absent.
template <class T> struct DictionaryCoding<AAFParsedOptionalHolder<T>> {
    static std::string name() { return DictionaryCoding<std::optional<T>>::name(); }
    static AAFParsedOptionalHolder<T> decode(const AnyValue &node, const CodingPathLink &path) {
        if (node.isNull())
            return {};
        return AAFParsedOptionalHolder<T>(decodeValue<T>(node, path));
    }
};

} // namespace corvane
