/*
 * Collects path pieces innermost first, as the error travels outwards, and rebuilds the full
 * message after each one.
 */
#include "Velloc/report/model/ReportJSONError.h"

namespace velloc {

ReportJSONError::ReportJSONError(std::string reason) : reason_(std::move(reason)) {
    updateDescription();
}

std::string ReportJSONError::keyPath() const {
    std::string path;
    // Pieces "[0]", ".codes", "[2]", ".findings" come out as ".findings[2].codes[0]", and the
    // leading dot is then dropped.
    for (auto it = outerFirstReversed_.rbegin(); it != outerFirstReversed_.rend(); ++it)
        path += *it;
    if (!path.empty() && path.front() == '.')
        path.erase(0, 1);
    return path;
}

void ReportJSONError::prependKey(std::string_view key) {
    outerFirstReversed_.push_back("." + std::string(key));
    updateDescription();
}

void ReportJSONError::prependIndex(std::size_t index) {
    outerFirstReversed_.push_back("[" + std::to_string(index) + "]");
    updateDescription();
}

void ReportJSONError::prependMapKey(std::string_view key) {
    outerFirstReversed_.push_back("[\"" + std::string(key) + "\"]");
    updateDescription();
}

// Built ahead of time because what() is noexcept and returns a pointer into this string; a later
// prepend can invalidate that pointer.
void ReportJSONError::updateDescription() {
    const std::string path = keyPath();
    description_ = "report JSON: " + (path.empty() ? std::string("top level") : path) + ": " + reason_;
}

} // namespace velloc
