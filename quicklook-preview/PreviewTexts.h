#pragma once
// What the preview says in its own words: the placeholder's status while the
// file is read, the explanations when the application cannot be started, and
// the category of its log lines.
namespace velloc::preview {

inline constexpr const char *logCategory = "quicklook";
inline constexpr const char *readingText = "Reading AAF…";
inline constexpr const char *recoveryExplanation = "Open this file in Velloc for the full Recovery Report.";
inline constexpr const char *openExplanation =
    "Velloc could not be opened from here. Open Velloc and use File → Open to read this AAF.";

} // namespace velloc::preview
