// The walker frame: what the track walk keeps between tracks, and essence
// registration.
#include "Corvane/walk/Walker.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/StandardDefinitions.h"

#include <cmath>
#include <limits>

namespace corvane {

Walker::Walker(std::shared_ptr<AAFDocument> doc) : WalkContext(std::move(doc)) {}

Walker::~Walker() = default;

void Walker::releaseUnusedObjects() {
    document->releaseUnusedObjects();
}

void Walker::useEssences(const EssenceCatalog &essences) {
    references_.useEssences(essences);
}

} // namespace corvane
