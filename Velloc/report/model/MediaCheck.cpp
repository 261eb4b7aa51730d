/*
 * Supplies the shared value for a media check that has not run: state "not_checked", zero counts,
 * both flags false and the optional fields absent.
 */
#include "Velloc/report/model/MediaCheck.h"

namespace velloc {

const MediaCheck &MediaCheck::notChecked() {
    // A function-local static: built once, safely under concurrent first use.
    static const MediaCheck value{
        .state = "not_checked",
        .scope = {},
        .checkedAt = std::nullopt,
        .counts = {.readable = 0,
                   .filenameMatch = 0,
                   .notFound = 0,
                   .unreadable = 0,
                   .ambiguous = 0,
                   .uncheckable = 0},
        .limitReached = false,
        .incomplete = false,
        .notInTimeline = std::nullopt,
        .usedLine = std::nullopt,
        .notUsedLine = std::nullopt,
        .searchedLine = std::nullopt,
    };
    // Callers get a reference to the one static object, so it stays valid after the return.
    return value;
}

} // namespace velloc
