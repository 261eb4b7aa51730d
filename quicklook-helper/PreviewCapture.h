#pragma once
// The capture of the preview panel that asked for a hand-off, and the checks
// made before its Close button is pressed: bounded walks over the panel's and
// the application window's accessibility trees. Every outcome is a value with
// one exact text; nothing here changes state or logs.
#include "platform/MainQueue.h"
#include "quicklook-helper/Accessibility.h"

#include <functional>

namespace velloc::helper {

// The verified panel and what was read from it.
struct OriginatingPreview {
    Element window;
    Element close;
    Element nativeName;
    Element webArea;
    Element heading;
    std::string token;
    std::int32_t finderPID = 0;
    std::string fileName;
};

enum class TokenMatch { prefix, exact };
using NameCheck = std::function<bool(const std::string &)>;

struct CaptureStats {
    bool trusted = false;
    std::string focused = "unread";
    long nodes = 0;
    double durationMs = 0;
};

struct CaptureOutcome {
    bool captured = false;
    OriginatingPreview preview;
    std::string reason; // when refused
    CaptureStats stats;
};

struct Verification {
    bool verified = false;
    OriginatingPreview preview;
    long nodes = 0;
    std::string reason; // when rejected
};

struct ReportSearch {
    Element heading;
    std::optional<std::string> token;
    long nodes = 0;
    bool complete = false;
    std::optional<std::string> failure;
};

struct ReportCheck {
    bool shows = false;
    std::string failure;
};

struct ComparisonGraph {
    Element native;
    std::optional<std::string> nativeText;
    Element web;
    Element heading;
    bool tokenSeen = false;
    bool complete = false;
    long nodes = 0;
};

struct Revalidation {
    std::optional<bool> windowViaClose;
    std::optional<bool> closeOfWindow;
    std::optional<bool> nativeName;
    std::optional<bool> webArea;
    std::optional<bool> heading;
    bool essential = false;
    bool textSame = false;
    bool ownerSame = false;
    bool traversalComplete = false;
    bool membership = false;
    std::optional<std::string> currentNativeText;
    bool tokenPresent = false;
    long nodes = 0;
    double durationMs = 0;

    bool passes() const;
    std::string description() const;
};

// The checks over one accessibility backend, timed on the system's
// monotonic uptime (`uptime`, in seconds).
class PreviewCapture {
  public:
    PreviewCapture(Accessibility &ax, const platform::Clock &uptime) : ax_(ax), uptime_(uptime) {}

    CaptureOutcome captureOriginatingPreview(const std::string &tokenPrefix, const NameCheck &nameCheck);
    Verification verifyQuickLookPanel(const Element &window, std::int32_t finderPID, const std::string &token,
                                      TokenMatch match, const NameCheck &nameCheck);
    Verification revalidatePreview(const Element &window, std::int32_t finderPID, const std::string &token,
                                   const std::string &fileName);
    ReportSearch searchReportSubtree(const Element &webArea, const std::string &headingTitle,
                                     TokenMatch match, const std::string &token, double deadline);
    bool sameObjects(const OriginatingPreview &a, const OriginatingPreview &b);

    ReportCheck verifyAppReportWindow(std::int32_t pid, const std::string &fileName,
                                      const std::string &token);
    ComparisonGraph buildComparisonGraph(const Element &window, std::int32_t finderPID,
                                         const std::string &fileName, const std::string &token);
    Revalidation revalidateCapturedPreview(const OriginatingPreview &preview);
    // Presses the panel's Close button once; the error code of the action.
    int pressClose(const OriginatingPreview &preview);

    // Attribute readers: none on any error, no value or a value of another type.
    Element readElementAttribute(const Element &element, std::string_view name);
    std::optional<std::string> readStringAttribute(const Element &element, std::string_view name);
    std::optional<std::vector<Element>> readElementArrayAttribute(const Element &element,
                                                                  std::string_view name);
    std::optional<bool> readBoolAttribute(const Element &element, std::string_view name);
    std::string describeElement(const Element &element);

  private:
    struct Focused {
        Element application;
        std::int32_t pid = 0;
    };
    std::optional<Focused> focusedFinderApplication(const Element &systemWide, std::string &focusedLabel);
    std::optional<std::int32_t> ownerPID(const Element &element);
    bool contains(const std::vector<Element> &visited, const Element &element);

    Accessibility &ax_;
    const platform::Clock &uptime_;
};

} // namespace velloc::helper
