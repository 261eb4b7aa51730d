#pragma once
// Opens a written AAF file and holds a walk context over it, with small readers of
// the walk's records for assertions.
#include "support/AafWriter.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"

#include <memory>
#include <string>

namespace velloc::test {

struct WalkFixture {
    explicit WalkFixture(const Bytes &bytes);

    TempAafFile file;
    std::shared_ptr<corvane::DiagnosticsSink> sink;
    std::shared_ptr<corvane::AAFDocument> document;
    std::unique_ptr<corvane::WalkContext> context;

    // The first CompositionMob of the file.
    std::shared_ptr<corvane::CompositionMob> composition() const;
    // The audio tracks of the first composition, walked with the walk flag on.
    std::vector<corvane::AnyDict> tracks();
};

// Readers of a record's keys; each fails the test (ADD_FAILURE) on a missing
// key or another kind, and returns a neutral value.
std::int64_t intAt(const corvane::AnyDict &d, std::string_view key);
double numberAt(const corvane::AnyDict &d, std::string_view key);
std::string textAt(const corvane::AnyDict &d, std::string_view key);
bool boolAt(const corvane::AnyDict &d, std::string_view key);
bool isNullAt(const corvane::AnyDict &d, std::string_view key);
const corvane::AnyDict &dictAt(const corvane::AnyDict &d, std::string_view key);
const corvane::AnyList &listAt(const corvane::AnyDict &d, std::string_view key);
const corvane::AnyDict &dictIn(const corvane::AnyList &list, std::size_t index);
std::vector<std::int64_t> intsAt(const corvane::AnyDict &d, std::string_view key);

} // namespace velloc::test
