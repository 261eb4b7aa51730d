#pragma once
// Writing parsed-document records as JSON objects whose keys keep the order
// the record gives them, and reading them back through the dictionary decoder.
//
// A record writes itself with one line per field:
//
//     void AAFParsedRational::encode(RecordEncoder &e) const {
//         e("num", num);
//         e("den", den);
//     }
//
// A plain field is always written (lists also when empty), a std::optional
// field only when present, and `e.orNull(key, field)` writes an absent
// optional as an explicit null.
#include "Corvane/storage/DictionaryDecoder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane {

using OrderedJSON = nlohmann::ordered_json;

class RecordEncoder;

// The JSON form of a value: primitives as themselves, lists as arrays, maps
// of texts as objects, a holder of a record as the record it holds, records
// through their encode body.
template <class T> OrderedJSON encodeValue(const T &value);

class RecordEncoder {
public:
    RecordEncoder() : json_(OrderedJSON::object()) {}

    template <class T> RecordEncoder &operator()(std::string_view key, const T &value) {
        json_[std::string(key)] = encodeValue(value);
        return *this;
    }
    template <class T> RecordEncoder &operator()(std::string_view key, const std::optional<T> &value) {
        if (value)
            json_[std::string(key)] = encodeValue(*value);
        return *this;
    }
    template <class T> RecordEncoder &orNull(std::string_view key, const std::optional<T> &value) {
        json_[std::string(key)] = value ? encodeValue(*value) : OrderedJSON(nullptr);
        return *this;
    }

    OrderedJSON take() { return std::move(json_); }

private:
    OrderedJSON json_;
};

namespace parsed_coding {
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsTextMap : std::false_type {};
template <class T> struct IsTextMap<std::map<std::string, T>> : std::true_type {};
} // namespace parsed_coding

// Types that cannot carry an encode body of their own (shared with other
// layers) overload this.
template <class T> struct RecordCoding {
    static OrderedJSON encode(const T &record) {
        RecordEncoder e;
        record.encode(e);
        return e.take();
    }
};

template <class T> OrderedJSON encodeValue(const T &value) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_arithmetic_v<T>) {
        return OrderedJSON(value);
    } else if constexpr (parsed_coding::IsOptional<T>::value) {
        return value ? encodeValue(*value) : OrderedJSON(nullptr);
    } else if constexpr (requires { typename T::HeldRecord; }) {
        return encodeValue<typename T::HeldRecord>(*value);
    } else if constexpr (parsed_coding::IsVector<T>::value) {
        OrderedJSON out = OrderedJSON::array();
        for (const auto &e : value)
            out.push_back(encodeValue(e));
        return out;
    } else if constexpr (parsed_coding::IsTextMap<T>::value) {
        OrderedJSON out = OrderedJSON::object();
        for (const auto &[k, v] : value)
            out[k] = encodeValue(v);
        return out;
    } else {
        return RecordCoding<T>::encode(value);
    }
}

// A record as compact JSON text (keys in the record's order, "/" not escaped;
// invalid UTF-8 in a text is replaced rather than failing).
template <class T> std::string encodeJSONText(const T &record) {
    return encodeValue(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Reads a record back from JSON text: the text becomes a tree and the tree is
// decoded with the record's own rules. Throws CorvaneError for text that is
// not JSON and DictionaryDecodingError for a tree the record refuses.
template <class T> T decodeJSONText(std::string_view json) { return decodeTree<T>(AnyValue::fromJSON(json)); }

} // namespace corvane
