#pragma once
// An optional list of indexes, such as the path from a track's sequence down
// to one of its clips, held in 16 bytes: nearly every path has a single
// index, which is kept inline, and only longer paths take a heap block of
// exactly their length. A clip carries one of these, and a long timeline
// holds tens of thousands of clips, so the inline form spares each clip a
// heap block and the 32 bytes of an optional list.
//
// It reads as the std::optional<std::vector<std::int64_t>> it stands for:
// tested as a bool, its indexes read through `*` as a span, compared with
// another path, assigned a list or std::nullopt.
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace corvane {

class AAFParsedIndexPath {
  public:
    using value_type = std::vector<std::int64_t>;

    // Absent.
    AAFParsedIndexPath() noexcept = default;
    AAFParsedIndexPath(std::nullopt_t) noexcept {}
    AAFParsedIndexPath(std::span<const std::int64_t> indexes) { assign(indexes); }
    AAFParsedIndexPath(const std::vector<std::int64_t> &indexes)
        : AAFParsedIndexPath(std::span<const std::int64_t>(indexes)) {}
    AAFParsedIndexPath(const std::optional<std::vector<std::int64_t>> &indexes) {
        if (indexes)
            assign(*indexes);
    }
    AAFParsedIndexPath(const AAFParsedIndexPath &other) {
        if (other.present_)
            assign(*other);
    }
    AAFParsedIndexPath(AAFParsedIndexPath &&other) noexcept { take(other); }
    AAFParsedIndexPath &operator=(AAFParsedIndexPath other) noexcept {
        release();
        take(other);
        return *this;
    }
    ~AAFParsedIndexPath() { release(); }

    explicit operator bool() const noexcept { return present_; }
    bool has_value() const noexcept { return present_; }
    // The indexes (empty when absent).
    std::span<const std::int64_t> operator*() const noexcept {
        if (size_ <= 1)
            return {&one_, size_};
        return {many_, size_};
    }
    void reset() noexcept { *this = AAFParsedIndexPath(); }

    friend bool operator==(const AAFParsedIndexPath &a, const AAFParsedIndexPath &b) {
        if (a.present_ != b.present_)
            return false;
        const std::span<const std::int64_t> x = *a, y = *b;
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }

  private:
    void release() noexcept {
        if (size_ > 1)
            delete[] many_;
        one_ = 0;
        size_ = 0;
        present_ = false;
    }
    // Takes what `other` holds, leaving it absent; this path holds no block.
    void take(AAFParsedIndexPath &other) noexcept {
        if (other.size_ > 1)
            many_ = other.many_;
        else
            one_ = other.one_;
        size_ = other.size_;
        present_ = other.present_;
        other.one_ = 0;
        other.size_ = 0;
        other.present_ = false;
    }
    // Called on an absent path only.
    void assign(std::span<const std::int64_t> indexes) {
        // A longer list cannot be held in memory as the tree it is read from.
        if (indexes.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("index path too long");
        if (indexes.size() > 1) {
            many_ = new std::int64_t[indexes.size()];
            std::copy(indexes.begin(), indexes.end(), many_);
        } else if (indexes.size() == 1) {
            one_ = indexes.front();
        }
        size_ = static_cast<std::uint32_t>(indexes.size());
        present_ = true;
    }

    // One index inline, or the heap block of a longer list.
    union {
        std::int64_t one_ = 0;
        std::int64_t *many_;
    };
    std::uint32_t size_ = 0;
    bool present_ = false;
};

// Read as the optional list it stands for: null is absent; anything else must
// be a list of 64-bit integers, its elements' errors carrying the list's path.
template <> struct DictionaryCoding<AAFParsedIndexPath> {
    static std::string name() { return "Optional<" + codingName<std::vector<std::int64_t>>() + ">"; }
    static AAFParsedIndexPath decode(const AnyValue &node, const CodingPathLink &path) {
        if (node.isNull())
            return {};
        const AnyList *list = node.asList();
        if (!list)
            throwTypeMismatch(codingName<std::vector<std::int64_t>>(), node, path);
        if (list->size() == 1) {
            const std::int64_t only = decodeValue<std::int64_t>(list->front(), path);
            return AAFParsedIndexPath(std::span<const std::int64_t>(&only, 1));
        }
        std::vector<std::int64_t> indexes;
        indexes.reserve(list->size());
        for (const AnyValue &e : *list)
            indexes.push_back(decodeValue<std::int64_t>(e, path));
        return AAFParsedIndexPath(indexes);
    }
};

} // namespace corvane
