/*
 * Supplies the non-template parts of decoding typed values from an AnyValue tree: key and element
 * lookup, number coercion, error building and the per-thread memo switch. Containers point into
 * the tree and carry a CodingPathLink whose parent pointers run back through the callers' frames.
 * A keyed container resumes its search from hint_, while an unkeyed one consumes elements through
 * currentIndex_. When a lookup or a kind check fails, a throw helper walks the links into texts
 * and raises DictionaryDecodingError. The coercions return an empty optional instead of throwing,
 * so the caller can name the type it wanted.
 */
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <cmath>

namespace corvane {

// Starts null on each thread, so a memo made on one thread is not seen by decodes on another.
thread_local SharedDecodeMemo *SharedDecodeMemo::active_ = nullptr;

// Memos nest: the new one hides the one active before it until its destructor puts that one back.
// They must therefore be destroyed in reverse order of construction, on the thread that made them.
SharedDecodeMemo::SharedDecodeMemo() : previous_(active_) {
    active_ = this;
}

SharedDecodeMemo::~SharedDecodeMemo() {
    active_ = previous_;
}

SharedDecodeMemo *SharedDecodeMemo::active() {
    return active_;
}

void SharedDecodeMemo::forget() noexcept {
    known_ = AddressTable<Known>();
    // recall() checks last_ before the table, so it has to be reset together with the table.
    // Otherwise a repeat of the last key would return lastRecord_, which may point at a record
    // just released.
    last_ = Key{nullptr, nullptr};
    lastRecord_ = nullptr;
}

namespace {

// Joins the path with dots after the message: path {"clip", "rate"} gives "... (at clip.rate)". An
// empty path, as at the root, leaves the message unchanged.
std::string describe(const std::string &debugDescription, const std::vector<std::string> &path) {
    if (path.empty())
        return debugDescription;
    std::string out = debugDescription + " (at ";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i)
            out += '.';
        out += path[i];
    }
    out += ')';
    return out;
}

} // namespace

// The base class is initialised before the members, so describe() reads both arguments before they
// are moved from.
DictionaryDecodingError::DictionaryDecodingError(Kind kind, std::string typeOrKey,
                                                 std::vector<std::string> codingPath,
                                                 std::string debugDescription)
    : CorvaneError(describe(debugDescription, codingPath)), kind_(kind), typeOrKey_(std::move(typeOrKey)),
      codingPath_(std::move(codingPath)), debugDescription_(std::move(debugDescription)) {}

DictionaryDecodingError DictionaryDecodingError::typeMismatch(std::string type,
                                                              std::vector<std::string> codingPath,
                                                              std::string debugDescription) {
    return {Kind::typeMismatch, std::move(type), std::move(codingPath), std::move(debugDescription)};
}

DictionaryDecodingError DictionaryDecodingError::valueNotFound(std::string type,
                                                               std::vector<std::string> codingPath,
                                                               std::string debugDescription) {
    return {Kind::valueNotFound, std::move(type), std::move(codingPath), std::move(debugDescription)};
}

DictionaryDecodingError DictionaryDecodingError::keyNotFound(std::string key,
                                                             std::vector<std::string> codingPath,
                                                             std::string debugDescription) {
    return {Kind::keyNotFound, std::move(key), std::move(codingPath), std::move(debugDescription)};
}

std::vector<std::string> codingPathTexts(const CodingPathLink &link) {
    std::vector<std::string> out;
    // Links come from the decode calls' own frames, so the chain is as long
    // as the nesting of the tree being decoded.
    for (const CodingPathLink *l = &link; l; l = l->parent)
        if (l->hasKey)
            out.emplace_back(l->key);
    // The walk goes from the innermost link up to the root, so the texts are reversed to read root
    // first.
    return {out.rbegin(), out.rend()};
}

void throwTypeMismatch(std::string_view requested, const AnyValue &node, const CodingPathLink &path) {
    std::string message = "DictionaryDecoder: cannot decode ";
    message += requested;
    message += " from ";
    message += node.kindName();
    throw DictionaryDecodingError::typeMismatch(std::string(requested), codingPathTexts(path),
                                                std::move(message));
}

void throwKeyNotFound(std::string_view key, const CodingPathLink &path) {
    throw DictionaryDecodingError::keyNotFound(std::string(key), codingPathTexts(path),
                                               "no value for key " + std::string(key));
}

void throwNullForKey(std::string_view requested, std::string_view key, const CodingPathLink &path) {
    // This link lives in the current frame, which is enough because codingPathTexts copies the
    // keys into strings before the throw unwinds it.
    CodingPathLink child{&path, key, true};
    throw DictionaryDecodingError::valueNotFound(std::string(requested), codingPathTexts(child),
                                                 "null for key " + std::string(key));
}

void throwAtEnd(const CodingPathLink &path) {
    throw DictionaryDecodingError::valueNotFound("Any", codingPathTexts(path), "unkeyed container is at end");
}

// Compares key bytes, so it also finds keys whose text is stored elsewhere than the caller's,
// which nextIfKey passes over. A hit moves hint_ just past the match: found at 5, the next search
// starts at 6. A miss leaves hint_ where it was.
const AnyValue *KeyedDecodingContainer::scanFor(std::string_view key) const {
    if (hint_ < dict_->size() && dict_->keyAt(hint_) == key)
        return &dict_->valueAt(hint_++);
    std::size_t i = dict_->indexOf(key, hint_);
    if (i == AnyDict::npos)
        return nullptr;
    hint_ = i + 1;
    return &dict_->valueAt(i);
}

// Counts as a lookup: although const, it moves hint_ past the key when the key is present.
bool KeyedDecodingContainer::decodeNil(std::string_view key) const {
    const AnyValue *v = lookUp(key);
    return !v || v->isNull();
}

// Returns the position rather than the value because callers also need keyAt(i), the tree's own
// copy of the key, for the path link.
std::size_t KeyedDecodingContainer::presentIndex(std::string_view key) const {
    std::size_t i = dict_->indexOf(key, hint_);
    if (i == AnyDict::npos)
        throwKeyNotFound(key, path_);
    hint_ = i + 1;
    return i;
}

// Nested containers keep the key as stored in the tree, which outlives them
// (the caller's key text may not).
KeyedDecodingContainer KeyedDecodingContainer::nestedKeyed(std::string_view key) const & {
    std::size_t i = presentIndex(key);
    const AnyValue &v = dict_->valueAt(i);
    // The nested container copies this link, but the copy's parent still points at this
    // container's path_. This container must outlive the nested one, which is why the overloads
    // for temporaries are deleted.
    CodingPathLink child{&path_, dict_->keyAt(i), true};
    if (!v.asDict())
        throwTypeMismatch("Dictionary", v, child);
    return KeyedDecodingContainer(v, child);
}

UnkeyedDecodingContainer KeyedDecodingContainer::nestedUnkeyed(std::string_view key) const & {
    std::size_t i = presentIndex(key);
    const AnyValue &v = dict_->valueAt(i);
    CodingPathLink child{&path_, dict_->keyAt(i), true};
    const AnyList *l = v.asList();
    if (!l)
        throwTypeMismatch("Array", v, child);
    return UnkeyedDecodingContainer(*l, child);
}

DictionaryDecoder KeyedDecodingContainer::superDecoder(std::string_view key) const & {
    std::size_t i = presentIndex(key);
    // No kind check here: a null or scalar value is accepted, and a mismatch shows up when the
    // decoder is used.
    return DictionaryDecoder(dict_->valueAt(i), CodingPathLink{&path_, dict_->keyAt(i), true});
}

bool UnkeyedDecodingContainer::decodeNil() {
    if (isAtEnd())
        return false;
    if (!(*list_)[static_cast<std::size_t>(currentIndex_)].isNull())
        return false;
    ++currentIndex_;
    return true;
}

KeyedDecodingContainer UnkeyedDecodingContainer::nestedKeyed() {
    // next() advances before the kind is checked, so an element of the wrong kind is still
    // consumed. The result copies path_ itself, adding no link that points back into this
    // container.
    const AnyValue &v = next();
    if (!v.asDict())
        throwTypeMismatch("Dictionary", v, path_);
    return KeyedDecodingContainer(v, path_);
}

UnkeyedDecodingContainer UnkeyedDecodingContainer::nestedUnkeyed() {
    const AnyValue &v = next();
    const AnyList *l = v.asList();
    if (!l)
        throwTypeMismatch("Array", v, path_);
    return UnkeyedDecodingContainer(*l, path_);
}

namespace dictionary_coding {

namespace {
// The largest int64, 2^63 - 1, has no exact double and would round up to 2^63, so range checks use
// the power itself with a strict less-than.
constexpr double two63 = 9223372036854775808.0; // 2^63, exact as a double
constexpr double two64 = 18446744073709551616.0;
} // namespace

std::optional<std::int64_t> coerceToInt(const AnyValue &node) {
    if (const AnyValue::Int *i = node.asInt()) {
        if (i->isLargeUnsigned())
            return std::nullopt;
        return i->value;
    }
    if (const AnyValue::Float *f = node.asFloat()) {
        // Truncation toward zero; NaN, infinities and values outside the
        // signed 64-bit range have no integer (casting them is undefined).
        double d = f->value;
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // -2^63 is accepted because it fits; 2^63 is not.
        if (!(d >= -two63 && d < two63))
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> coerceToUInt64(const AnyValue &node) {
    if (const AnyValue::Int *i = node.asInt()) {
        if (i->isLargeUnsigned())
            return i->bits;
        if (i->value < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(i->value);
    }
    if (const AnyValue::Float *f = node.asFloat()) {
        double d = f->value;
        // The lower bound is above -1 rather than at 0 because the cast truncates: -0.5 becomes 0,
        // while -1.0 is refused.
        if (!(d > -1.0 && d < two64))
            return std::nullopt;
        return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
}

// Integers too wide for a double's 53-bit significand are rounded, not refused: 9007199254740993
// becomes 9007199254740992.
std::optional<double> coerceToDouble(const AnyValue &node) {
    if (const AnyValue::Float *f = node.asFloat())
        return f->value;
    if (const AnyValue::Int *i = node.asInt()) {
        if (i->isLargeUnsigned())
            return static_cast<double>(i->bits);
        return static_cast<double>(i->value);
    }
    return std::nullopt;
}

float nearestFloat(double d) {
    // Beyond the single-precision range the conversion itself is undefined;
    // round as IEEE 754 does: up to half an ulp above the largest float still
    // gives the largest float, from there on an infinity.
    constexpr double maxFloat = std::numeric_limits<float>::max();
    // The largest float is 2^128 - 2^104, so the sum is 2^128 - 2^103, which a double holds
    // exactly. For example, 3.4028235e38 lies between the two and gives the largest float, while
    // 3.5e38 gives infinity.
    constexpr double overflowAt = maxFloat + 10141204801825835211973625643008.0; // + 2^103, half an ulp
    // Infinities and NaN skip this branch, since the plain cast below carries them over.
    if (std::isfinite(d) && std::fabs(d) > maxFloat) {
        float big = std::fabs(d) >= overflowAt ? std::numeric_limits<float>::infinity()
                                               : std::numeric_limits<float>::max();
        return d < 0 ? -big : big;
    }
    return static_cast<float>(d);
}

std::string integerTypeName(bool isSigned, std::size_t bytes) {
    // Sizes are in bytes: signed with 4 gives "Int32", unsigned with 8 gives "UInt64".
    return std::string(isSigned ? "Int" : "UInt") + std::to_string(bytes * 8);
}

} // namespace dictionary_coding

} // namespace corvane
