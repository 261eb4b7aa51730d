#pragma once
// The one place that knows how report records become JSON text for the page
// and how that text is read back.
//
// A record declares its keys once, in one static function that both
// directions walk:
//
//     template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
//         keys("path", self.path);
//         keys("size_bytes", self.sizeBytes);
//     }
//
// An enumeration is written as the text its reportJSONText gives, and read
// back by its readReportJSONText. A plain member is required (an empty list is still written); a
// std::optional member is optional: left out when absent, and read as absent when its key is missing or null.
//
// Writing (ReportJSONText.h, straight to text) is compact, with the keys of
// every object (maps keyed by data too) in ascending order of their UTF-8
// bytes, texts quoted by the system's one rule for JSON strings (raw UTF-8,
// "/" plain), and fails as a whole on a value JSON cannot hold: a non-finite
// number or a text that is not UTF-8. Reading is strict: a required key must
// be there and hold its own form, a duplicate key rejects the text, unknown
// keys are ignored. Every failure names the key path where it happened.
#include "Corvane/parser/document/ContainerTraits.h"
#include "Velloc/report/model/CompactText.h"
#include "Velloc/report/model/ReportJSONError.h"
#include "Velloc/report/model/ReportJSONText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velloc {

namespace report_json {

using Tree = nlohmann::json;

using corvane::container_traits::IsOptional;
using corvane::container_traits::IsTextMap;
using corvane::container_traits::IsVector;

// Strict leaf readers; each throws ReportJSONError naming the expected form.
void readText(const Tree &tree, std::string &out);
void readInteger(const Tree &tree, std::int64_t &out);
void readUnsigned(const Tree &tree, std::uint64_t &out);
void readNumber(const Tree &tree, double &out);
void readBoolean(const Tree &tree, bool &out);
void expectArray(const Tree &tree);
void expectObject(const Tree &tree);

// JSON text to a tree: strict grammar, UTF-8 only, no duplicate keys.
Tree parseStrict(std::string_view text);
template <class T> void fromTree(const Tree &tree, T &out);

class Reader {
  public:
    explicit Reader(const Tree &object) : object_(object) {}

    template <class T> void operator()(std::string_view key, T &out) {
        const auto found = object_.find(key);
        const bool absent = found == object_.end() || found->is_null();
        if constexpr (IsOptional<T>::value) {
            if (absent) {
                out.reset();
                return;
            }
            get(key, *found, out.emplace());
        } else {
            if (absent) {
                ReportJSONError e(found == object_.end() ? "required key is missing"
                                                         : "required key is null");
                e.prependKey(key);
                throw e;
            }
            get(key, *found, out);
        }
    }

  private:
    template <class T> void get(std::string_view key, const Tree &tree, T &out) {
        try {
            fromTree(tree, out);
        } catch (ReportJSONError &e) {
            e.prependKey(key);
            throw;
        }
    }

    const Tree &object_;
};

template <class T> void fromTree(const Tree &tree, T &out) {
    if constexpr (std::is_same_v<T, std::string>) {
        readText(tree, out);
    } else if constexpr (std::is_same_v<T, CompactText>) {
        std::string text;
        readText(tree, text);
        out = CompactText(text);
    } else if constexpr (std::is_same_v<T, bool>) {
        readBoolean(tree, out);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        readInteger(tree, out);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        readUnsigned(tree, out);
    } else if constexpr (std::is_same_v<T, double>) {
        readNumber(tree, out);
    } else if constexpr (std::is_enum_v<T>) {
        std::string text;
        readText(tree, text);
        if (!readReportJSONText(text, out))
            throw ReportJSONError("expected one of the known values");
    } else if constexpr (IsVector<T>::value) {
        expectArray(tree);
        out.clear();
        out.reserve(tree.size());
        for (std::size_t i = 0; i < tree.size(); ++i) {
            try {
                fromTree(tree[i], out.emplace_back());
            } catch (ReportJSONError &e) {
                e.prependIndex(i);
                throw;
            }
        }
    } else if constexpr (IsTextMap<T>::value) {
        expectObject(tree);
        out.clear();
        for (const auto &[key, element] : tree.items()) {
            try {
                fromTree(element, out[key]);
            } catch (ReportJSONError &e) {
                e.prependMapKey(key);
                throw;
            }
        }
    } else {
        expectObject(tree);
        Reader reader(tree);
        T::describe(out, reader);
    }
}

} // namespace report_json

// One record read back from JSON text by the strict rules; throws
// ReportJSONError and keeps nothing when any part of the text fails.
template <class T> T readReportJSON(std::string_view text) {
    const report_json::Tree tree = report_json::parseStrict(text);
    T out{};
    report_json::fromTree(tree, out);
    return out;
}

} // namespace velloc
