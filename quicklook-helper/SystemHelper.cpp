#include "quicklook-helper/SystemHelper.h"

#include "quicklook-close/CloseProtocol.h"

namespace velloc::helper {

bool SystemHelper::isTrusted() {
    return ax_.isProcessTrusted();
}

// The desktop grants access to its accessibility bus by a session setting,
// not by a per-program prompt; the trust of this moment is the answer.
bool SystemHelper::promptForTrust() {
    return ax_.isProcessTrusted();
}

std::optional<RunningApplication> SystemHelper::frontmostApplication() {
    return ax_.frontmostApplication();
}

bool SystemHelper::isGenuineAppProcess(std::int32_t pid) {
    return QuickLookClose::isGenuineAppProcess(pid);
}

bool SystemHelper::autoCloseEnabled() {
    return QuickLookClose::autoCloseEnabled();
}

std::vector<std::uint32_t> SystemHelper::loadUsedNonces() {
    return QuickLookClose::loadUsedNonces();
}

void SystemHelper::saveUsedNonces(const std::vector<std::uint32_t> &nonces) {
    QuickLookClose::saveUsedNonces(nonces);
}

std::optional<QuickLookClose::PendingRequest> SystemHelper::takePendingRequest() {
    return QuickLookClose::takePendingRequest(std::nullopt, QuickLookClose::secondsSince1970());
}

void SystemHelper::storeHelperTrust(bool trusted) {
    QuickLookClose::storeHelperTrust(trusted);
}

void SystemHelper::writeHelperAnswer(const std::string &question, bool trusted) {
    QuickLookClose::writeHelperAnswer(question, trusted, QuickLookClose::secondsSince1970());
}

} // namespace velloc::helper
