/*
 * Opens the bytes as a document and walks its first composition, then offers typed lookups into
 * the resulting records. A lookup that finds the wrong thing records a non-fatal failure and
 * returns a neutral value, so a test goes on and can report several mismatches in one run.
 */
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

namespace velloc::test {

using namespace corvane;

// The members are initialized in declaration order, and each step needs the ones before it: the
// path comes from file, the document takes the sink, and the context takes the document.
WalkFixture::WalkFixture(const Bytes &bytes)
    : file(bytes), sink(std::make_shared<DiagnosticsSink>()),
      document(AAFDocument::open(file.string(), sink)), context(std::make_unique<WalkContext>(document)) {}

std::shared_ptr<CompositionMob> WalkFixture::composition() const {
    auto mobs = document->compositionMobs();
    return mobs.empty() ? nullptr : mobs.front();
}

std::vector<AnyDict> WalkFixture::tracks() {
    auto chosen = composition();
    if (!chosen) {
        ADD_FAILURE() << "no composition";
        return {};
    }
    // The composition is selected and the flag raised before the walk; the flag is lowered again
    // afterwards, but the selection stays.
    document->setSelectedComposition(chosen);
    document->setSequenceWalkActive(true);
    auto tracks = AudioTracks(*context).audioTracks(*chosen);
    document->setSequenceWalkActive(false);
    return tracks;
}

namespace {

// Callers also test for null, so a missing key reports two failures: this one and the caller's
// message about the kind.
const AnyValue *valueAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    if (!v)
        ADD_FAILURE() << "missing key " << key;
    return v;
}

} // namespace

std::int64_t intAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = valueAt(d, key);
    if (!v || !v->asInt()) {
        ADD_FAILURE() << "not an integer: " << key;
        return 0;
    }
    return v->asInt()->value;
}

double numberAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = valueAt(d, key);
    if (!v || !v->asFloat()) {
        ADD_FAILURE() << "not a number: " << key;
        return 0;
    }
    return v->asFloat()->value;
}

std::string textAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = valueAt(d, key);
    if (!v || !v->asText()) {
        ADD_FAILURE() << "not a text: " << key;
        return {};
    }
    return *v->asText();
}

bool boolAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = valueAt(d, key);
    if (!v || !v->asBool()) {
        ADD_FAILURE() << "not a boolean: " << key;
        return false;
    }
    return *v->asBool();
}

// A present value that is not null gives false without recording a failure; a missing key records
// one.
bool isNullAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = valueAt(d, key);
    return v && v->isNull();
}

// The result refers into d, so d must outlive it. The static empty record gives the failure path
// something lasting to refer to.
const AnyDict &dictAt(const AnyDict &d, std::string_view key) {
    static const AnyDict empty;
    const AnyValue *v = valueAt(d, key);
    if (!v || !v->asDict()) {
        ADD_FAILURE() << "not a record: " << key;
        return empty;
    }
    return *v->asDict();
}

const AnyList &listAt(const AnyDict &d, std::string_view key) {
    static const AnyList empty;
    const AnyValue *v = valueAt(d, key);
    if (!v || !v->asList()) {
        ADD_FAILURE() << "not a list: " << key;
        return empty;
    }
    return *v->asList();
}

const AnyDict &dictIn(const AnyList &list, std::size_t index) {
    static const AnyDict empty;
    if (index >= list.size() || !list[index].asDict()) {
        ADD_FAILURE() << "no record at " << index;
        return empty;
    }
    return *list[index].asDict();
}

// An element that is not an integer becomes -999 without a failure of its own, which keeps the
// later positions aligned for the comparison.
std::vector<std::int64_t> intsAt(const AnyDict &d, std::string_view key) {
    std::vector<std::int64_t> out;
    for (const auto &v : listAt(d, key))
        out.push_back(v.asInt() ? v.asInt()->value : -999);
    return out;
}

} // namespace velloc::test
