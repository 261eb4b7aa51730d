/*
 * Runs the launch as a chain of asynchronous answers: open passes a failure to
 * openWithHostContext, that to openFileInContainingApp and that to openFileWithAppBundle, which
 * ends in the unavailable callback. A step that cannot apply is passed over, as when there is no
 * host context. A success ends the chain with a log line. No member records how far the chain got;
 * the file and the address travel inside the callbacks.
 */
#include "quicklook-preview/PreviewAppLaunch.h"

#include "platform/Logger.h"
#include "quicklook-preview/OpenURL.h"
#include "quicklook-preview/PreviewTexts.h"

namespace velloc::preview {
namespace {

using platform::LogLevel;

void logLine(LogLevel level, const std::string &message) {
    platform::log(logCategory, level, message);
}

} // namespace

bool handoffIsPossible(PreviewWorkspace &workspace, const std::filesystem::path &containingApplication) {
    // The handler is looked up for the log line alone. An unregistered address does not make the
    // answer false, since the last step starts the program by its path.
    const auto handler = workspace.applicationForURL("velloc://open");
    const bool possible = workspace.fileExists(containingApplication);
    logLine(LogLevel::info, "QL: velloc:// opens in " +
                                (handler ? std::filesystem::path(*handler).filename().string()
                                         : std::string("nothing (not registered yet)")) +
                                "; offering handoff=" + (possible ? "true" : "false"));
    return possible;
}

PreviewAppLaunch::PreviewAppLaunch(platform::MainQueue &queue, PreviewWorkspace &workspace,
                                   PreviewHostContext *hostContext,
                                   std::filesystem::path containingApplication,
                                   std::function<void()> unavailable)
    : queue_(queue), workspace_(workspace), hostContext_(hostContext),
      containingApplication_(std::move(containingApplication)), unavailable_(std::move(unavailable)),
      alive_(std::make_shared<PreviewAppLaunch *>(this)) {}

void PreviewAppLaunch::open(const std::filesystem::path &file, std::optional<std::uint32_t> nonce) {
    const auto url = makeOpenInAppURL(file.string(), nonce);
    // A path that is not absolute gives no address, so both address steps are skipped and the file
    // itself is opened.
    if (!url) {
        openFileInContainingApp(file);
        return;
    }
    // The answer may come after this object is gone, so it holds alive_ weakly, and a failed lock
    // ends the chain. The queue is captured by reference and must outlive pending answers.
    std::weak_ptr<PreviewAppLaunch *> weak = alive_;
    platform::MainQueue &queue = queue_;
    workspace_.openURL(*url, [weak, &queue, url = *url, file](const OpenResult &result) {
        if (result.error) {
            logLine(LogLevel::error, "openInApp via workspace(velloc://) failed: " + *result.error);
            // Posting makes the next step run from the main queue, whatever thread brought the
            // answer. The weak pointer is locked there, just before its use.
            queue.post([weak, url, file] {
                if (auto self = weak.lock())
                    (*self)->openWithHostContext(url, file);
            });
            return;
        }
        logLine(LogLevel::info,
                "openInApp via workspace(velloc://): opened " + result.application.value_or("Velloc"));
    });
}

void PreviewAppLaunch::openWithHostContext(const std::string &url, const std::filesystem::path &file) {
    if (!hostContext_) {
        openFileInContainingApp(file);
        return;
    }
    std::weak_ptr<PreviewAppLaunch *> weak = alive_;
    platform::MainQueue &queue = queue_;
    hostContext_->openURL(url, [weak, &queue, file](bool success) {
        logLine(LogLevel::info,
                std::string("openInApp via host(velloc://): ") + (success ? "true" : "false"));
        if (success)
            return;
        queue.post([weak, file] {
            if (auto self = weak.lock())
                (*self)->openFileInContainingApp(file);
        });
    });
}

void PreviewAppLaunch::openFileInContainingApp(const std::filesystem::path &file) {
    const auto handler = workspace_.defaultApplicationForFile(file);
    // The desktop names programs by their entry; the application's entry is
    // named after its program.
    const bool handlerIsContainingApp =
        handler && std::filesystem::path(*handler).stem() == containingApplication_.filename();
    // The host's openFile takes no application, so it is used just when the default one is ours;
    // otherwise another program would get the file. An entry named velloc.desktop has the stem
    // "velloc" and matches a program at bin/velloc.
    if (handlerIsContainingApp && hostContext_) {
        std::weak_ptr<PreviewAppLaunch *> weak = alive_;
        hostContext_->openFile(file, [weak, file](bool success) {
            logLine(LogLevel::info, std::string("openInApp via host: ") + (success ? "true" : "false"));
            if (success)
                return;
            if (auto self = weak.lock())
                (*self)->openFileWithAppBundle(file);
        });
        return;
    }
    logLine(LogLevel::info,
            "openInApp: default handler is " +
                (handler ? std::filesystem::path(*handler).filename().string() : std::string("none")) +
                "; using workspace with the app bundle");
    openFileWithAppBundle(file);
}

void PreviewAppLaunch::openFileWithAppBundle(const std::filesystem::path &file) {
    // With no program at the path there is nothing to launch, so the callback runs at once, within
    // this call.
    if (!workspace_.fileExists(containingApplication_)) {
        if (unavailable_)
            unavailable_();
        return;
    }
    std::weak_ptr<PreviewAppLaunch *> weak = alive_;
    platform::MainQueue &queue = queue_;
    workspace_.openFileWithApplication(
        file, containingApplication_, [weak, &queue](const OpenResult &result) {
            if (result.error) {
                logLine(LogLevel::error, "openInApp via workspace failed: " + *result.error);
                queue.post([weak] {
                    // The object is checked before its callback is read, and the callback itself
                    // may be empty.
                    if (auto self = weak.lock(); self && (*self)->unavailable_)
                        (*self)->unavailable_();
                });
                return;
            }
            logLine(LogLevel::info,
                    "openInApp via workspace: opened " + result.application.value_or("Velloc"));
        });
}

} // namespace velloc::preview
