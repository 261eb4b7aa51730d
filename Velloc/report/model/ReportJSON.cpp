/*
 * Turns JSON text into a tree and tree values into plain C++ values, throwing ReportJSONError on
 * the first thing that does not fit. Parsing is driven by events: the parser calls the builder for
 * each token, and the builder keeps a stack of open containers to know where the next value
 * belongs. The leaf readers work on the finished tree and throw without a path; callers add the
 * keys and indexes as the error passes outwards.
 */
#include "Velloc/report/model/ReportJSON.h"

#include "Corvane/storage/base/UTF8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velloc {

namespace report_json {

namespace {

// Powers of two are exact as doubles, while the largest 64-bit integers are not, so these serve as
// exclusive upper bounds.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// Infinity equals its own truncation, so the finite test has to be there.
bool isWhole(double d) {
    return std::isfinite(d) && std::trunc(d) == d;
}

[[noreturn]] void fail(const char *reason) {
    throw ReportJSONError(reason);
}

// Builds the tree as nlohmann's own DOM builder does, but refuses a key that
// its object already holds (the default builder keeps the last one silently)
// and a number too large for a double, and remembers where it is so that the
// error can name the key path.
class StrictTreeBuilder final : public nlohmann::json_sax<Tree> {
  public:
    bool null() override { return add(Tree(nullptr)); }
    bool boolean(bool val) override { return add(Tree(val)); }
    bool number_integer(number_integer_t val) override { return add(Tree(val)); }
    bool number_unsigned(number_unsigned_t val) override { return add(Tree(val)); }
    bool number_float(number_float_t val, const string_t &) override {
        if (!std::isfinite(val))
            return refuse("number is out of range");
        return add(Tree(val));
    }
    bool string(string_t &val) override { return add(Tree(std::move(val))); }
    bool binary(binary_t &) override { return refuse("binary value"); }

    bool start_object(std::size_t) override { return open(Tree::object()); }
    // Runs before the key's value is parsed, so {"a":1,"a":2} stops at the second "a". The key is
    // stored in the frame even when refused, because refuse() reads the path from there; otherwise
    // it waits for place().
    bool key(string_t &val) override {
        Frame &frame = frames_.back();
        if (frame.tree->contains(val)) {
            frame.key = val;
            return refuse("duplicate key");
        }
        frame.key = val;
        return true;
    }
    // The container was put into its parent when it opened and filled there, so closing only drops
    // the frame.
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Tree::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &) override {
        // Carries a byte position and no key path, so the message reads as a top-level failure.
        error_ = ReportJSONError("not valid JSON text (at byte " + std::to_string(position) + ")");
        return false;
    }

    // Call once, after parsing: the root is moved out.
    Tree take() {
        if (error_)
            throw *error_;
        return std::move(root_);
    }

  private:
    // The pointer leads into root_ or a container below it. It stays valid because a parent gains
    // no element while a child is open, so its storage cannot move under the child's frame. The
    // key is used for objects only.
    struct Frame {
        Tree *tree;
        std::string key;
    };

    // Stores a finished value where the innermost open container expects it.
    Tree *place(Tree value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame &frame = frames_.back();
        if (frame.tree->is_object())
            return &((*frame.tree)[frame.key] = std::move(value));
        frame.tree->push_back(std::move(value));
        return &frame.tree->back();
    }
    bool add(Tree value) {
        place(std::move(value));
        return true;
    }
    bool open(Tree container) {
        Tree *where = place(std::move(container));
        frames_.push_back({where, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return true;
    }
    // Returning false makes the parser stop. For {"a":[1,{"b":1,"b":2}]} the frames give "b", then
    // index 1 (the array already holds two elements), then "a", which reads as a[1].b.
    bool refuse(const char *reason) {
        ReportJSONError e(reason);
        // Innermost first: the key or index being read in each open container.
        // The refused value is not in the innermost container yet; every outer
        // one already holds the container being read as its last element.
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
            if (it->tree->is_object())
                e.prependKey(it->key);
            else
                e.prependIndex(it == frames_.rbegin() ? it->tree->size() : it->tree->size() - 1);
        }
        error_ = std::move(e);
        return false;
    }

    Tree root_;
    std::vector<Frame> frames_;
    std::optional<ReportJSONError> error_;
};

} // namespace

void readText(const Tree &tree, std::string &out) {
    if (!tree.is_string())
        fail("expected text");
    out = tree.get_ref<const std::string &>();
}

void readInteger(const Tree &tree, std::int64_t &out) {
    // nlohmann counts unsigned values as integers too, so they are excluded here and range-checked
    // below.
    if (tree.is_number_integer() && !tree.is_number_unsigned()) {
        out = tree.get<std::int64_t>();
        return;
    }
    if (tree.is_number_unsigned()) {
        const auto value = tree.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail("expected a whole number within the signed 64-bit range");
        out = static_cast<std::int64_t>(value);
        return;
    }
    if (tree.is_number_float()) {
        const double value = tree.get<double>();
        // 3.0 and 1e3 are accepted as 3 and 1000. The lower bound -2^63 fits and 2^63 does not;
        // casting a double outside the range would be undefined.
        if (!isWhole(value) || value < -twoTo63 || value >= twoTo63)
            fail("expected a whole number within the signed 64-bit range");
        out = static_cast<std::int64_t>(value);
        return;
    }
    fail("expected a whole number within the signed 64-bit range");
}

void readUnsigned(const Tree &tree, std::uint64_t &out) {
    if (tree.is_number_unsigned()) {
        out = tree.get<std::uint64_t>();
        return;
    }
    if (tree.is_number_integer()) {
        const auto value = tree.get<std::int64_t>();
        // The parser stores a literal with a minus sign as signed, so -5 is refused here while -0
        // passes as 0.
        if (value < 0)
            fail("expected a whole non-negative number within the unsigned 64-bit range");
        out = static_cast<std::uint64_t>(value);
        return;
    }
    if (tree.is_number_float()) {
        const double value = tree.get<double>();
        // -0.0 is not below zero and becomes 0; 2^64 itself is refused.
        if (!isWhole(value) || value < 0 || value >= twoTo64)
            fail("expected a whole non-negative number within the unsigned 64-bit range");
        out = static_cast<std::uint64_t>(value);
        return;
    }
    fail("expected a whole non-negative number within the unsigned 64-bit range");
}

// Integers are accepted too, but above 2^53 they may round: 9007199254740993 reads as
// 9007199254740992.
void readNumber(const Tree &tree, double &out) {
    if (!tree.is_number())
        fail("expected a number");
    out = tree.get<double>();
}

void readBoolean(const Tree &tree, bool &out) {
    if (!tree.is_boolean())
        fail("expected true or false");
    out = tree.get<bool>();
}

void expectArray(const Tree &tree) {
    if (!tree.is_array())
        fail("expected an array");
}

void expectObject(const Tree &tree) {
    if (!tree.is_object())
        fail("expected an object");
}

Tree parseStrict(std::string_view text) {
    StrictTreeBuilder builder;
    // The result can be ignored because each callback that returns false has stored an error,
    // which take() throws. Empty text and anything after the first value are parse errors.
    Tree::sax_parse(text, &builder);
    return builder.take();
}

} // namespace report_json
} // namespace velloc
