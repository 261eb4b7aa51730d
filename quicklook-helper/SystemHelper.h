/*
 * Provides two implementations of the helper's interfaces: one passes requests on to an
 * accessibility backend and the shared close protocol, the other is a backend that reports
 * accessibility as unavailable. The first reaches its backend only through the abstract interface,
 * so it works unchanged with either kind.
 */
#pragma once
// The helper's view of this system: shared defaults and files, the genuine
// application check, and the accessibility backend for trust and focus.
#include "quicklook-helper/HelperApp.h"

namespace velloc::helper {

class SystemHelper : public HelperSystem {
  public:
    // The backend is borrowed, not owned, and must outlive this object.
    explicit SystemHelper(Accessibility &ax) : ax_(ax) {}
    bool isTrusted() override;
    bool promptForTrust() override;
    std::optional<RunningApplication> frontmostApplication() override;
    bool isGenuineAppProcess(std::int32_t pid) override;
    bool autoCloseEnabled() override;
    std::vector<std::uint32_t> loadUsedNonces() override;
    void saveUsedNonces(const std::vector<std::uint32_t> &nonces) override;
    std::optional<QuickLookClose::PendingRequest> takePendingRequest() override;
    void storeHelperTrust(bool trusted) override;
    void writeHelperAnswer(const std::string &question, bool trusted) override;

  private:
    Accessibility &ax_;
};

// An accessibility backend for a desktop without one: never trusted, no
// elements, no focus.
class NoAccessibility : public Accessibility {
  public:
    bool isProcessTrusted() override { return false; }
    Element systemWide() override { return nullptr; }
    Element applicationElement(std::int32_t) override { return nullptr; }
    // An error code rather than silent success, so a caller that checks can tell that no limit was
    // set.
    int setMessagingTimeout(const Element &, double) override { return axError::apiDisabled; }
    AXCopy copyAttribute(const Element &, std::string_view) override { return {axError::apiDisabled, {}}; }
    // No list at all, which differs from an empty list: the element could not be asked.
    std::optional<std::vector<std::string>> attributeNames(const Element &) override { return std::nullopt; }
    std::optional<std::vector<std::string>> actionNames(const Element &) override { return std::nullopt; }
    std::optional<std::int32_t> processID(const Element &) override { return std::nullopt; }
    // Compares pointers only, and two null elements are not equal.
    bool equal(const Element &a, const Element &b) override { return a && a == b; }
    int performAction(const Element &, std::string_view) override { return axError::apiDisabled; }
    std::optional<std::string> bundleIdentifier(std::int32_t) override { return std::nullopt; }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    // With no process accepted as a host, a check that requires one fails.
    bool isGenuinePreviewHost(std::int32_t) override { return false; }
};

} // namespace velloc::helper
