/*
 * Keeps placeholder and web view as opposite alpha values, so a reveal swaps them at once and its
 * completion alone waits on the queue.
 */
#include "quicklook-preview/HeadlessPreviewSurface.h"

namespace velloc::preview {

void HeadlessPreviewSurface::showPlaceholder(const std::string &text, bool spin) {
    status = text;
    placeholderHidden = false;
    placeholderAlpha = 1;
    webViewAlpha = 0;
    spinning = spin;
}

void HeadlessPreviewSurface::reveal(double seconds, std::function<void()> completion) {
    webViewAlpha = 1;
    placeholderAlpha = 0;
    queue_.schedule(seconds, std::move(completion));
}

} // namespace velloc::preview
