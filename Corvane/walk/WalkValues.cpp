/*
 * Builds the small dictionaries of the walk result and reads a few values out of the object model.
 * Absence passes through as data: readers return null, an empty optional or empty text, and the
 * builders turn that into null nodes or absent records. The numeric helpers work in steps,
 * rationalRecord reducing through greatestCommonDivisor in 64 bits before it checks the 32-bit
 * range. The functions keep no state between calls.
 */
#include "Corvane/walk/WalkValues.h"

#include "Corvane/storage/base/AsciiText.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

#include <cmath>
#include <limits>

namespace corvane {

// The result points into the argument and is not owned by the caller, so it must not outlive that
// value. It can be null for an indirect value that holds nothing.
const AAFValue *unwrapIndirect(const AAFValue *value) {
    if (!value)
        return nullptr;
    if (auto *ind = value->get<aafv::Indirect>())
        return ind->value.get();
    return value;
}

AnyDict noneEnvelopeRecord() {
    AnyDict d;
    d.set("present", AnyValue::boolean(false));
    d.set("kind", AnyValue::text("none"));
    return d;
}

// A null pointer, a node that is no dictionary, a missing key and a "present" of another type all
// count as not present.
bool isPresentRecord(const AnyValue *value) {
    if (!value || !value->asDict())
        return false;
    const AnyValue *present = value->asDict()->find("present");
    return present && present->asBool() && *present->asBool();
}

AnyValue recordOrNull(std::optional<AnyDict> record) {
    return record ? AnyValue::dict(std::move(*record)) : AnyValue::null();
}

std::shared_ptr<AAFHeader> documentHeader(AAFDocument &document) {
    auto root = document.object("/");
    // The cast below is valid only for this exact class; another kind of object at the root gives
    // no header, and so no content either.
    if (!root || !isExactly<AAFRootObject>(*root))
        return nullptr;
    return static_cast<AAFRootObject &>(*root).header();
}

std::shared_ptr<ContentStorage> documentContent(AAFDocument &document) {
    auto header = documentHeader(document);
    return header ? header->content() : nullptr;
}

std::optional<aafv::Rational> timelineRate(MobSlot &slot) {
    if (!isExactly<TimelineMobSlot>(slot))
        return std::nullopt;
    return static_cast<TimelineMobSlot &>(slot).editRate();
}

// An operation group without a definition and one whose definition has no name both give empty
// text, so callers cannot tell the two apart.
std::string operationName(OperationGroup &group) {
    auto definition = group.operation();
    if (!definition)
        return {};
    return definition->name().value_or(std::string());
}

AnyValue textOrNull(const std::optional<std::string> &text) {
    return text && !text->empty() ? AnyValue::text(*text) : AnyValue::null();
}

// The flags and the curve type are the same for each fade built here. An empty raw name stays an
// empty text, unlike in textOrNull; only an absent one becomes null.
AnyDict fadeEnvelopeRecord(std::string_view kind, std::int64_t duration, std::string_view interpolation,
                           const std::optional<std::string> &interpolationRawName, AnyList points) {
    AnyDict r;
    r.set("present", AnyValue::boolean(true));
    r.set("kind", AnyValue::text(std::string(kind)));
    r.set("duration_edit_units", AnyValue::integer(duration));
    r.set("raw_flags", AnyValue::integer(0));
    r.set("curve_type", AnyValue::text("single_curve"));
    r.set("interpolation", AnyValue::text(std::string(interpolation)));
    r.set("interpolation_raw_name",
          interpolationRawName ? AnyValue::text(*interpolationRawName) : AnyValue::null());
    r.set("points", AnyValue::list(std::move(points)));
    return r;
}

// Takes the facts by value so that the point list can be moved into the record. The two clip
// indexes are written twice, in the fade and in the entry around it, and must agree.
AnyValue crossfadeRecord(CrossfadeFacts facts) {
    AnyDict fade;
    fade.set("present", AnyValue::boolean(true));
    fade.set("kind", AnyValue::text("crossfade"));
    fade.set("duration_edit_units", AnyValue::integer(facts.duration));
    fade.set("cut_point_edit_units", AnyValue::integer(facts.cutPoint));
    fade.set("raw_flags", AnyValue::integer(0));
    fade.set("curve_type", AnyValue::text("single_curve"));
    fade.set("interpolation", AnyValue::text(std::string(facts.interpolation)));
    fade.set("previous_clip_index", AnyValue::integer(facts.previous));
    fade.set("next_clip_index", AnyValue::integer(facts.next));
    fade.set("timeline_start_edit_units", AnyValue::integer(facts.timelineStart));
    fade.set("points", AnyValue::list(std::move(facts.points)));
    fade.set("points_2", AnyValue::list({}));
    AnyDict crossfade;
    crossfade.set("previous_clip_index", AnyValue::integer(facts.previous));
    crossfade.set("next_clip_index", AnyValue::integer(facts.next));
    crossfade.set("fade", AnyValue::dict(std::move(fade)));
    return AnyValue::dict(std::move(crossfade));
}

// Makes the hex anew on each call; WalkContext::cachedMobHex is the variant that remembers it.
std::optional<std::string> mobHex(Mob &mob) {
    auto id = mob.mobID();
    if (!id)
        return std::nullopt;
    return id->urnHex();
}

std::optional<AnyDict> mobIDRecord(const std::optional<MobID> &mobID) {
    if (!mobID)
        return std::nullopt;
    return mobIDRecord(mobID->urn(), mobID->urnHex());
}

// A MobID without a canonical hex still gets a record, with its urn under "raw" and null under
// "hex".
AnyDict mobIDRecord(std::string urn, const std::optional<std::string> &hex) {
    AnyDict d;
    d.set("raw", AnyValue::text(std::move(urn)));
    d.set("hex", hex ? AnyValue::text(*hex) : AnyValue::null());
    return d;
}

// Euclid's algorithm on magnitudes, so signs do not matter: 48 and -18 go through (18, 12), (12,
// 6) and (6, 0) to give 6. If one argument is zero the result is the other's magnitude, and two
// zeros give 0, which must not be used as a divisor.
std::int64_t greatestCommonDivisor(std::int64_t a, std::int64_t b) {
    std::uint64_t x = unsignedMagnitude(a), y = unsignedMagnitude(b);
    while (y != 0) {
        std::uint64_t r = x % y;
        x = y;
        y = r;
    }
    // Only gcd(INT64_MIN, 0 or INT64_MIN) does not fit; it cannot come from
    // 32-bit rationals, and is clamped rather than overflowing.
    return x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(x);
}

std::optional<AnyDict> rationalRecord(const std::optional<aafv::Rational> &rational) {
    if (!rational)
        return std::nullopt;
    std::int64_t n = rational->numerator, d = rational->denominator;
    // A zero denominator skips the reduction and is recorded as it stands. Otherwise the divisor
    // is at least 1, and 50/-2 becomes 25/-1 and then -25/1; a zero numerator gives 0/1.
    if (d != 0) {
        std::int64_t g = greatestCommonDivisor(n, d);
        n /= g;
        d /= g;
        if (d < 0) {
            n = -n;
            d = -d;
        }
    }
    // -2147483648/-1 normalises to a numerator that no 32-bit rational holds;
    // such a value is written as null rather than as one the reader rejects.
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // Checked after reducing, since it is the normalised pair that has to fit.
    if (n < lo || n > hi || d < lo || d > hi)
        return std::nullopt;
    AnyDict r;
    r.set("num", AnyValue::integer(n));
    r.set("den", AnyValue::integer(d));
    return r;
}

std::optional<double> roundToNineDigits(std::optional<double> x) {
    if (!x || !std::isfinite(*x))
        return std::nullopt;
    // Zero has to leave here because its logarithm is minus infinity, which cannot become an
    // exponent.
    if (*x == 0.0)
        return 0.0;
    const double v = *x;
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    // Scaling by 10^k puts nine digits before the decimal point: 1234.56789012 has e = 3 and k =
    // 5, is rounded at 123456789.012 and comes back as 1234.56789.
    int k = 8 - e;
    if (k < -16)
        k = -16;
    if (k <= 300) {
        const double s = std::pow(10.0, k);
        return std::round(v * s) / s;
    }
    // Subnormal magnitudes: 10^k itself would be infinite, so scale in two steps.
    const double s1 = std::pow(10.0, k - 300), s2 = 1e300;
    // The order of operations matters: for 1e-310, k is 318 and the factors are 1e18 and 1e300, so
    // each partial result stays finite, while their product would not.
    return std::round(v * s1 * s2) / s2 / s1;
}

} // namespace corvane
