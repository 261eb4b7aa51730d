// Fades, static gain and gain automation read from an operation group's
// parameters, and the control points of their curves.
#include "Corvane/walk/FadesAndGain.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/StandardDefinitions.h"
#include "Corvane/walk/WalkValues.h"

#include <cmath>

namespace corvane {

namespace {

// Media Composer's fade curve parameter: an Int32 whose value 1 marks an
// equal-power fade and 0 a linear one (MC_Fades.aaf holds both;
// nested_audio_dissolve.aaf an equal-power dissolve).
constexpr std::string_view kCurveTypeAUID = "8134fc48-3bd6-4904-9520-7a6360cc7127";
// Compared as a whole string, unlike the level and gain names, which are searched for as parts of
// a name.
constexpr std::string_view kCurveTypeName = "Curve Type";

// v/1 for a 32-bit integer, the low 32 bits over 1 for a 64-bit one, a
// rational as it is; nothing for other kinds.
std::optional<aafv::Rational> rationalForm(const AAFValue *value) {
    if (!value)
        return std::nullopt;
    if (auto *i = value->get<std::int32_t>())
        return aafv::Rational{*i, 1};
    // Going through unsigned types keeps exactly the low 32 bits: 4294967297 (2^32 + 1) becomes
    // 1/1. Larger values therefore lose their high part here, while numericValue reads the same
    // value in full.
    if (auto *l = value->get<std::int64_t>())
        return aafv::Rational{
            static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*l))), 1};
    // The denominator is not checked, so n/0 is passed on as stored, although numericValue gives
    // nothing for it.
    if (auto *r = value->get<aafv::Rational>())
        return *r;
    return std::nullopt;
}

// Levels and gains are rationals (the object model's Level and Amplitude
// definitions are), while an integer under a gain-like name is a flag, such
// as Media Composer's PanVol_IsTrimGainEffect (MC_Audio_Levels.aaf), whose 0
// would read as silence. No floating-point value is decoded by this reader,
// so a rational is the one gain value it can meet.
bool isGainValue(const AAFValue *value) {
    return value && value->get<aafv::Rational>();
}

// A varying parameter's kind is that of its points' values; one without a
// valued point states no kind and is taken as it is named.
bool holdsGainValues(VaryingValue &parameter) {
    // The first point that has a value decides for the whole curve; points without one are passed
    // over and later ones are not looked at.
    for (const auto &point : parameter.pointList())
        if (auto value = point->value())
            return isGainValue(&*value);
    return true;
}

// An absent number becomes 0.0, so in a record a missing time or value looks the same as a real
// zero.
AnyValue roundedOrZero(std::optional<double> x) {
    return AnyValue::number(roundToNineDigits(x).value_or(0.0));
}

std::optional<std::string> interpolationRawName(VaryingValue &parameter) {
    auto definition = parameter.interpolation();
    if (!definition)
        return std::nullopt;
    auto name = definition->name();
    // An empty name counts as no name, so the record holds null rather than an empty text.
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

} // namespace

// Integers are tried first, then rationals such as 3/4, which gives 0.75. Empty means "no usable
// number", and callers choose what that turns into: zero in a control point, null in a static
// gain, no direction for a dissolve.
std::optional<double> FadesAndGain::numericValue(const AAFValue *value) {
    if (!value)
        return std::nullopt;
    if (auto i = int64Value(value)) {
        // An unsigned value is read again in its own type, because from 2^63 up it would come out
        // negative as a signed 64-bit integer.
        if (value->valueCase() == AAFValue::Case::uint64)
            return static_cast<double>(*value->get<std::uint64_t>());
        return static_cast<double>(*i);
    }
    if (auto *r = value->get<aafv::Rational>()) {
        // A zero denominator yields no number, which keeps infinity and NaN out of the records.
        if (r->denominator == 0)
            return std::nullopt;
        return static_cast<double>(r->numerator) / static_cast<double>(r->denominator);
    }
    return std::nullopt;
}

// Tries the definition's AUID, then parts of its name, and falls back to "linear" when there is no
// definition, no name or no match.
std::string FadesAndGain::interpolationName(VaryingValue &parameter) {
    auto definition = parameter.interpolation();
    if (!definition)
        return "linear";
    // The object model's definitions by AUID first: Pro Tools writes them
    // with empty names.
    if (auto id = definitionIdentification(*definition))
        if (auto shape = standardInterpolationShape(*id))
            return std::string(*shape);
    auto name = definition->name();
    if (!name)
        return "linear";
    struct Rule {
        std::string_view part, result;
    };
    // Order matters, since the first part found in the name wins: a name holding both "Log" and
    // "Power" gives "log". The search is case-sensitive.
    static constexpr Rule rules[] = {
        {"Linear", "linear"}, {"Log", "log"},         {"Const", "constant"},
        {"Power", "power"},   {"BSpline", "bspline"}, {"B-Spline", "bspline"},
    };
    for (const auto &rule : rules)
        if (name->find(rule.part) != std::string::npos)
            return std::string(rule.result);
    return "linear";
}

std::optional<double>
FadesAndGain::pointPropertyValue(const std::string &name,
                                 const std::vector<std::pair<std::string, AAFValue>> &props) {
    // The first entry with this name settles the result, even when its value is not numeric.
    for (const auto &[propName, value] : props)
        if (propName == name)
            return numericValue(&value);
    return std::nullopt;
}

// Makes one record per point, in the order of the point list. A point with missing data still gets
// its record, so the number of records equals the number of points.
AnyList FadesAndGain::controlPointRecords(VaryingValue &parameter) {
    AnyList records;
    for (const auto &point : parameter.pointList()) {
        std::optional<double> time;
        {
            const auto &props = point->properties();
            auto it = props.find(property_ids::ControlPointTime);
            // Only a rational is taken as a time; a value of another kind leaves the time empty,
            // which is written as 0.0.
            if (it != props.end() && it->second.get<aafv::Rational>())
                time = numericValue(&it->second);
        }
        auto value = point->value();
        // Points into the local optional above, so that optional must live as long as v is used.
        const AAFValue *v = value ? &*value : nullptr;

        AnyDict r;
        r.set("time_norm", roundedOrZero(time));
        r.set("value", roundedOrZero(numericValue(v)));
        // Keeps the exact fraction beside the rounded number: 1/3 is 0.333333333 in "value" but
        // stays 1/3 here.
        r.set("value_rational", recordOrNull(rationalRecord(rationalForm(v))));
        auto props = point->pointProperties();
        if (!props.empty()) {
            auto tangent = [&](const char *key, const char *posName, const char *valName) {
                auto pos = pointPropertyValue(posName, props);
                auto val = pointPropertyValue(valName, props);
                // A tangent with only one of its two halves is still written, the other half as
                // 0.0; with neither, the key is left out.
                if (!pos && !val)
                    return;
                AnyDict t;
                t.set("pos", roundedOrZero(pos));
                t.set("val", roundedOrZero(val));
                r.set(key, AnyValue::dict(std::move(t)));
            };
            tangent("in_tangent", "PP_IN_TANGENT_POS_U", "PP_IN_TANGENT_VAL_U");
            tangent("out_tangent", "PP_OUT_TANGENT_POS_U", "PP_OUT_TANGENT_VAL_U");
        }
        records.push_back(AnyValue::dict(std::move(r)));
    }
    return records;
}

// Returns the first varying parameter with a level-like name, or null. Constant parameters are
// skipped before their names are read, so a constant level does not hide a varying one after it.
std::shared_ptr<VaryingValue> FadesAndGain::levelParameter(OperationGroup &group) {
    for (const auto &parameter : group.parameters()) {
        if (!isExactly<VaryingValue>(*parameter))
            continue;
        auto name = context_.parameterName(*parameter);
        // The exact class test above is what makes this unchecked cast valid.
        if (containsText(name, "Level") || containsText(name, "Amplitude"))
            return std::static_pointer_cast<VaryingValue>(parameter);
    }
    return nullptr;
}

AnyList FadesAndGain::levelControlPoints(OperationGroup &group) {
    auto level = levelParameter(group);
    return level ? controlPointRecords(*level) : AnyList{};
}

// An interpolation definition on the level curve takes precedence, and only that path can supply a
// raw name. The curve parameter is consulted next, and "linear" is the default.
FadesAndGain::FadeShape FadesAndGain::fadeShape(OperationGroup *group) {
    if (!group)
        return {"linear", std::nullopt};
    auto level = levelParameter(*group);
    if (level && level->interpolation())
        return {interpolationName(*level), interpolationRawName(*level)};
    // No interpolation definition: Media Composer states the curve in a
    // parameter of its own, known by its AUID, else by its name.
    static const AUID curveTypeID = auidConstant(kCurveTypeAUID);
    for (const auto &parameter : group->parameters()) {
        if (!isExactly<ConstantValue>(*parameter))
            continue;
        const auto &props = parameter->properties();
        auto definition = props.find(property_ids::ParameterDefinition);
        const auto *id = definition == props.end() ? nullptr : definition->second.get<AUID>();
        // A matching AUID is enough, and the name is then not read. The name counts only when the
        // AUID is absent or different.
        if (!(id && *id == curveTypeID) && context_.parameterName(*parameter) != kCurveTypeName)
            continue;
        auto value = props.find(property_ids::ConstantValueValue);
        auto curve = int64Value(value == props.end() ? nullptr : unwrapIndirect(&value->second));
        if (curve == 1)
            return {"power", std::nullopt};
        // The first curve parameter found ends the search: a value other than 1, or none, means
        // linear, even if another such parameter follows.
        break;
    }
    return {"linear", std::nullopt};
}

AnyDict FadesAndGain::fadeRecord(OperationGroup &group, const std::string &kind) {
    AnyList points = levelControlPoints(group);
    auto shape = fadeShape(&group);
    return fadeEnvelopeRecord(kind, group.length(), shape.interpolation, shape.rawName, std::move(points));
}

// Tells a fade-in from a fade-out by the two ends of the level curve; the points between them play
// no part.
std::optional<std::string> FadesAndGain::dissolveFadeDirection(OperationGroup &group) {
    auto parameters = group.parameters();
    std::shared_ptr<Parameter> found;
    for (const auto &parameter : parameters) {
        auto name = context_.parameterName(*parameter);
        if (containsText(name, "Level") || containsText(name, "Amplitude")) {
            found = parameter;
            // Stops at the first level-like name whatever its class, unlike levelParameter. If
            // that parameter is constant, the dissolve has no direction.
            break;
        }
    }
    if (!found || !isExactly<VaryingValue>(*found))
        return std::nullopt;
    auto points = static_cast<VaryingValue &>(*found).pointList();
    if (points.empty())
        return std::nullopt;
    // With a single point both ends are the same value, which cannot be near 0 and near 1 at once,
    // so the result is empty.
    auto first = points.front()->value();
    auto last = points.back()->value();
    auto a = numericValue(first ? &*first : nullptr);
    auto b = numericValue(last ? &*last : nullptr);
    if (!a || !b)
        return std::nullopt;
    // The margin of 1e-9 absorbs rounding. Ends of 0/1 and 1/1 give "fade_in"; 0/1 and 1/2 give
    // nothing, as the curve does not reach full level.
    if (*a <= 1e-9 && *b >= 0.999999999)
        return std::string("fade_in");
    if (*a >= 0.999999999 && *b <= 1e-9)
        return std::string("fade_out");
    return std::nullopt;
}

// The pair is fade-in first, fade-out second, and at most one of them is filled. The operation's
// name picks the side, except for a mono dissolve, where the level curve does.
std::pair<AnyDict, AnyDict> FadesAndGain::operationGroupFades(OperationGroup &group) {
    const std::string name = operationName(group);
    if (name.empty())
        return {noneEnvelopeRecord(), noneEnvelopeRecord()};
    if (name.find("Audio Fade In") != std::string::npos)
        return {fadeRecord(group, "fade_in"), noneEnvelopeRecord()};
    if (name.find("Audio Fade Out") != std::string::npos)
        return {noneEnvelopeRecord(), fadeRecord(group, "fade_out")};
    if (name.find("Mono Audio Dissolve") != std::string::npos) {
        auto direction = dissolveFadeDirection(group);
        if (direction == "fade_in")
            return {fadeRecord(group, "fade_in"), noneEnvelopeRecord()};
        if (direction == "fade_out")
            return {noneEnvelopeRecord(), fadeRecord(group, "fade_out")};
    }
    return {noneEnvelopeRecord(), noneEnvelopeRecord()};
}

// The pair is static gain first, automation second. Each side takes the first parameter that fits
// its class and holds a gain value, so one group can fill both.
std::pair<AnyDict, AnyDict> FadesAndGain::operationGroupGains(OperationGroup &group) {
    std::optional<AnyDict> staticGain, automation;
    for (const auto &parameter : group.parameters()) {
        auto name = context_.parameterName(*parameter);
        if (!(containsText(name, "Amplitude") || containsText(name, "Gain") ||
              containsText(name, "AudioGain") || containsText(name, "AvidControlClipRatio")))
            continue;
        if (isExactly<ConstantValue>(*parameter) && !staticGain) {
            const auto &props = parameter->properties();
            auto it = props.find(property_ids::ConstantValueValue);
            const AAFValue *v = it == props.end() ? nullptr : unwrapIndirect(&it->second);
            // Skipping without filling staticGain leaves the place open for a real gain further on
            // in the list.
            if (!isGainValue(v))
                continue;
            AnyDict r;
            r.set("present", AnyValue::boolean(true));
            r.set("kind", AnyValue::text("constant"));
            r.set("raw_flags", AnyValue::integer(0));
            r.set("interpolation", AnyValue::text("none"));
            auto rounded = roundToNineDigits(numericValue(v));
            // An unusable number, such as one with a zero denominator, is written as null here,
            // not as 0.0 as in control points, so it cannot be read as silence.
            r.set("constant_value", rounded ? AnyValue::number(*rounded) : AnyValue::null());
            r.set("constant_value_rational", recordOrNull(rationalRecord(rationalForm(v))));
            r.set("points", AnyValue::list({}));
            staticGain = std::move(r);
        } else if (isExactly<VaryingValue>(*parameter) && !automation) {
            auto &varying = static_cast<VaryingValue &>(*parameter);
            // As with the constant, a curve of flags is passed over and a later gain curve can
            // still be taken.
            if (!holdsGainValues(varying))
                continue;
            AnyDict r;
            r.set("present", AnyValue::boolean(true));
            r.set("kind", AnyValue::text("variable"));
            r.set("raw_flags", AnyValue::integer(0));
            r.set("interpolation", AnyValue::text(interpolationName(varying)));
            auto rawName = interpolationRawName(varying);
            r.set("interpolation_raw_name", rawName ? AnyValue::text(*rawName) : AnyValue::null());
            r.set("constant_value", AnyValue::null());
            r.set("constant_value_rational", AnyValue::null());
            r.set("points", AnyValue::list(controlPointRecords(varying)));
            automation = std::move(r);
        }
    }
    return {staticGain ? std::move(*staticGain) : noneEnvelopeRecord(),
            automation ? std::move(*automation) : noneEnvelopeRecord()};
}

} // namespace corvane
