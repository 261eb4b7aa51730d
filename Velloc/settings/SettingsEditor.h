#pragma once
// The Settings window's model of the settings it edits: the report sections
// list, the company name, the logo and its framing and the linked-media scope
// switch, with the Quick Look auto-close set-up it hands the window
// (AutoCloseSetup.h). Every view edit goes through one of its operations; the
// toolkit's window only draws what it holds. Main thread only.
#include "Velloc/settings/AutoCloseSetup.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloc::settings {

struct SectionRow {
    ReportSection section;
    bool isVisible = true;
    bool operator==(const SectionRow &) const = default;
};

inline constexpr const char *removeLogoFailedText =
    "That logo couldn’t be removed. Check that the file isn’t locked.";

struct SettingsEditorEnvironment {
    platform::MainQueue &queue;
    // Steady time for the auto-close set-up's delays and limits.
    const platform::Clock &clock;
    SettingsStore &store;
    // The auto-close set-up's own (AutoCloseEnvironment).
    std::function<double()> wallNow;
    std::function<std::string()> newQuestionIdentifier;
    std::function<void(std::function<void(bool)>)> confirmHelperSetup;
    std::function<void(bool activate)> launchHelper;
    // The file the user picks as a logo; none when cancelled.
    std::function<std::optional<std::filesystem::path>()> pickLogoFile;
};

class SettingsEditor {
  public:
    explicit SettingsEditor(SettingsEditorEnvironment environment);
    ~SettingsEditor();
    SettingsEditor(const SettingsEditor &) = delete;
    SettingsEditor &operator=(const SettingsEditor &) = delete;

    // Published values.
    const std::vector<SectionRow> &rows() const { return rows_; }
    const std::string &brandName() const { return brandName_; }
    // The stored logo's PNG bytes, as the logo box shows them.
    const std::optional<std::vector<std::uint8_t>> &brandLogo() const { return brandLogo_; }
    bool linkedMediaFolderOnly() const { return linkedMediaFolderOnly_; }
    const std::optional<std::string> &brandingError() const { return brandingError_; }
    const Branding::LogoFraming &framing() const { return framing_; }
    std::optional<double> logoAspect() const { return logoAspect_; }
    // The Quick Look auto-close set-up; its changes are the editor's too.
    AutoCloseSetup &autoClose() { return autoClose_; }
    const AutoCloseSetup &autoClose() const { return autoClose_; }

    // Called after every change of a published value.
    std::function<void()> onChange;

    // Reads everything again from the stores, the auto-close set-up too.
    void reload();

    void setSectionVisible(ReportSection section, bool visible);
    // Moves the rows at `from` to before the row at `to` (list-move rules),
    // then commits.
    void moveRows(const std::vector<std::size_t> &from, std::size_t to);
    void commitRows();

    // The company-name field's text as typed; stored by commitBrandName.
    void setBrandNameText(std::string text);
    void commitBrandName();

    void setLinkedMediaFolderOnly(bool value);

    void chooseLogo();
    // Reads and converts the file off the main thread; the result is applied
    // when the main queue runs it.
    void chooseLogoFile(const std::filesystem::path &file);
    bool importingLogo() const { return importingLogo_; }
    void removeLogo();
    // Drags and the zoom slider edit the framing; only commits store it.
    void setFraming(const Branding::LogoFraming &framing);
    void commitFraming();
    void resetFraming();

    void restoreDefaults();

  private:
    static AutoCloseEnvironment autoCloseEnvironment(const SettingsEditorEnvironment &environment);
    void reloadSettings();
    void changed();
    void finishLogoImport(std::uint64_t import, Branding::Result<std::vector<std::uint8_t>> png);

    struct LogoImport {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        // Stops the decode: the model going away or a newer choice.
        std::shared_ptr<Branding::LogoDecodeCancel> cancel;
    };

    SettingsEditorEnvironment env_;
    std::shared_ptr<SettingsEditor *> alive_;

    std::vector<SectionRow> rows_;
    std::string brandName_;
    std::optional<std::vector<std::uint8_t>> brandLogo_;
    bool linkedMediaFolderOnly_ = true;
    std::optional<std::string> brandingError_;
    Branding::LogoFraming framing_;
    std::optional<double> logoAspect_;
    // After `onChange`, which it calls from its constructor on.
    AutoCloseSetup autoClose_;

    bool importingLogo_ = false;
    std::uint64_t logoImportSerial_ = 0;
    std::vector<LogoImport> logoImports_;
};

} // namespace velloc::settings
