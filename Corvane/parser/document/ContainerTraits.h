#pragma once
// Which standard container a member type is, for the code that reads and
// writes records field by field.
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane::container_traits {

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsTextMap : std::false_type {};
template <class T> struct IsTextMap<std::map<std::string, T>> : std::true_type {};

} // namespace corvane::container_traits
