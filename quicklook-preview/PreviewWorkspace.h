#pragma once
// What the preview asks of the desktop to hand a file to the application:
// which program handles an address or a file, and opening either. The Linux
// backing starts programs directly (xdg-open, xdg-mime, the application),
// never through a shell, so nothing in a path or an address can become a
// command. The headless backing records what it is asked and fails on demand.
#include "platform/Platform.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velloc::preview {

// How an open ended: an error's description, or the name of the program that
// opened it (absent when the desktop does not say).
struct OpenResult {
    std::optional<std::string> error;
    std::optional<std::string> application;
};
using OpenCompletion = std::function<void(const OpenResult &)>;

class PreviewWorkspace {
  public:
    virtual ~PreviewWorkspace() = default;
    // The program registered for `url`'s scheme (a desktop entry name such as
    // "velloc.desktop"), or none.
    virtual std::optional<std::string> applicationForURL(const std::string &url) = 0;
    // The program that opens `file` by default, or none.
    virtual std::optional<std::string> defaultApplicationForFile(const std::filesystem::path &file) = 0;
    virtual bool fileExists(const std::filesystem::path &path) = 0;
    // Completions may run on any thread.
    virtual void openURL(const std::string &url, OpenCompletion completion) = 0;
    virtual void openFileWithApplication(const std::filesystem::path &file,
                                         const std::filesystem::path &application,
                                         OpenCompletion completion) = 0;
};

// The host's own way to open an address or a file, where it has one; the
// standalone Linux preview has none.
class PreviewHostContext {
  public:
    virtual ~PreviewHostContext() = default;
    virtual void openURL(const std::string &url, std::function<void(bool)> completion) = 0;
    virtual void openFile(const std::filesystem::path &file, std::function<void(bool)> completion) = 0;
};

class LinuxPreviewWorkspace : public PreviewWorkspace {
  public:
    std::optional<std::string> applicationForURL(const std::string &url) override;
    std::optional<std::string> defaultApplicationForFile(const std::filesystem::path &file) override;
    bool fileExists(const std::filesystem::path &path) override;
    void openURL(const std::string &url, OpenCompletion completion) override;
    void openFileWithApplication(const std::filesystem::path &file, const std::filesystem::path &application,
                                 OpenCompletion completion) override;

  private:
    // Waits for the started programs; joined when the workspace goes.
    platform::ThreadBackgroundWork waiting_;
};

class HeadlessPreviewWorkspace : public PreviewWorkspace {
  public:
    std::optional<std::string> applicationForURL(const std::string &url) override;
    std::optional<std::string> defaultApplicationForFile(const std::filesystem::path &file) override;
    bool fileExists(const std::filesystem::path &path) override;
    void openURL(const std::string &url, OpenCompletion completion) override;
    void openFileWithApplication(const std::filesystem::path &file, const std::filesystem::path &application,
                                 OpenCompletion completion) override;

    // What the desktop answers.
    std::optional<std::string> urlHandler;
    std::optional<std::string> fileHandler;
    std::vector<std::filesystem::path> existingFiles;
    std::optional<std::string> openURLError;
    std::optional<std::string> openFileError;
    std::optional<std::string> openedApplicationName = std::string("Velloc");

    // What it was asked to open: "url URL" or "file FILE with APP", in order.
    std::vector<std::string> opened;
};

class HeadlessHostContext : public PreviewHostContext {
  public:
    void openURL(const std::string &url, std::function<void(bool)> completion) override {
        opened.push_back("url " + url);
        completion(openURLSucceeds);
    }
    void openFile(const std::filesystem::path &file, std::function<void(bool)> completion) override {
        opened.push_back("file " + file.string());
        completion(openFileSucceeds);
    }
    bool openURLSucceeds = true;
    bool openFileSucceeds = true;
    std::vector<std::string> opened;
};

} // namespace velloc::preview
