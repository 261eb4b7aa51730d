#pragma once
// Starting the application on a file from the preview, in four steps, each
// tried when the one before failed: the application's open address through
// the desktop; the same address through the host's own way to open; the file
// through the host when its default application is Velloc's; the file with
// Velloc's program itself. When none worked, the page explains what to do.
#include "quicklook-preview/PreviewWorkspace.h"

#include "platform/MainQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velloc::preview {

// Whether the application can be started from here: there is a program at
// `containingApplication`. Logs which program the open address reaches.
bool handoffIsPossible(PreviewWorkspace &workspace, const std::filesystem::path &containingApplication);

class PreviewAppLaunch {
  public:
    // `hostContext` may be null (a host without its own way to open);
    // `unavailable` runs when no step started the application.
    PreviewAppLaunch(platform::MainQueue &queue, PreviewWorkspace &workspace, PreviewHostContext *hostContext,
                     std::filesystem::path containingApplication, std::function<void()> unavailable);
    PreviewAppLaunch(const PreviewAppLaunch &) = delete;
    PreviewAppLaunch &operator=(const PreviewAppLaunch &) = delete;

    // Opens `file` in the application, with `nonce` for the close helper
    // when the hand-off drew one.
    void open(const std::filesystem::path &file, std::optional<std::uint32_t> nonce);

  private:
    void openWithHostContext(const std::string &url, const std::filesystem::path &file);
    void openFileInContainingApp(const std::filesystem::path &file);
    void openFileWithAppBundle(const std::filesystem::path &file);

    platform::MainQueue &queue_;
    PreviewWorkspace &workspace_;
    PreviewHostContext *hostContext_;
    std::filesystem::path containingApplication_;
    std::function<void()> unavailable_;
    // Answers that come after this object is gone do nothing.
    std::shared_ptr<PreviewAppLaunch *> alive_;
};

} // namespace velloc::preview
