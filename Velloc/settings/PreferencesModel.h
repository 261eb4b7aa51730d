#pragma once
// The Settings window's model: the report sections list, the company name,
// the logo and its framing, the linked-media scope switch and the Quick Look
// auto-close set-up. Every view edit goes through one of its operations; the
// toolkit's window only draws what it holds. Main thread only.
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/MainQueue.h"
#include "quicklook-close/TrustRequests.h"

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

enum class NotAllowedReason { withdrawn, notGranted };

struct QuickLookState {
    enum Kind { off, checking, waiting, on, notAllowed };
    Kind kind = off;
    // Meaningful for notAllowed only.
    NotAllowedReason reason = NotAllowedReason::notGranted;

    bool operator==(const QuickLookState &other) const {
        return kind == other.kind && (kind != notAllowed || reason == other.reason);
    }
    static QuickLookState notAllowedBecause(NotAllowedReason why) { return {notAllowed, why}; }
};

// The sentence under the Quick Look checkbox for a state.
const char *quickLookStatusText(const QuickLookState &state);

inline constexpr const char *removeLogoFailedText =
    "That logo couldn’t be removed. Check that the file isn’t locked.";
inline constexpr const char *quickLookHintShownKey = "quickLookAutoClose.hintShown";

struct PreferencesEnvironment {
    platform::MainQueue &queue;
    // Steady time for the set-up's delays and limits.
    const platform::Clock &clock;
    SettingsStore &store;
    // Seconds since 1970, for the questions put to the helper.
    std::function<double()> wallNow;
    // A fresh question identifier.
    std::function<std::string()> newQuestionIdentifier;
    // Shows the auto-close confirmation and calls back once with true for
    // Continue and false for Cancel.
    std::function<void(std::function<void(bool)>)> confirmHelperSetup;
    // Starts the helper, or reopens it when it runs; brought to the front
    // only for a prompt.
    std::function<void(bool activate)> launchHelper;
    // The file the user picks as a logo; none when cancelled.
    std::function<std::optional<std::filesystem::path>()> pickLogoFile;
};

class PreferencesModel {
  public:
    // The texts of the auto-close confirmation.
    static const char *const confirmationMessage;
    static const char *const confirmationInformativeText;

    explicit PreferencesModel(PreferencesEnvironment environment);
    ~PreferencesModel();
    PreferencesModel(const PreferencesModel &) = delete;
    PreferencesModel &operator=(const PreferencesModel &) = delete;

    // Published values.
    const std::vector<SectionRow> &rows() const { return rows_; }
    const std::string &brandName() const { return brandName_; }
    // The stored logo's PNG bytes, as the logo box shows them.
    const std::optional<std::vector<std::uint8_t>> &brandLogo() const { return brandLogo_; }
    bool linkedMediaFolderOnly() const { return linkedMediaFolderOnly_; }
    const std::optional<std::string> &brandingError() const { return brandingError_; }
    const Branding::LogoFraming &framing() const { return framing_; }
    std::optional<double> logoAspect() const { return logoAspect_; }
    const QuickLookState &quickLookState() const { return quickLookState_; }

    // Called after every change of a published value.
    std::function<void()> onChange;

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

    // The Quick Look auto-close set-up.
    void setQuickLookAutoClose(bool value);
    void requestHelperStatus();
    void applyHelperTrust();
    void recheckHelperOnReturn();
    void abandonQuickLookSetup();
    void cancelTrustPolls();
    void sendHelperRequest(QuickLookClose::HelperRequest kind);

    // Set-up fields, for tests and the window.
    const std::optional<QuickLookClose::AskedQuestion> &question() const { return question_; }
    std::optional<double> setupDeadline() const { return setupDeadline_; }
    std::size_t scheduledTrustPolls() const { return trustPolls_.size(); }
    bool confirmationOpen() const { return confirmationOpen_; }

  private:
    std::optional<bool> decideTrust() const;
    void newQuestion();
    void setState(QuickLookState state);
    void writeAutoCloseSwitch(bool on);
    void schedulePoll(double delay, std::function<void(PreferencesModel &)> work);
    void poll(bool final);
    void confirmHelperSetup();
    void setupWaitTick();
    void changed();
    void finishLogoImport(std::uint64_t import, Branding::Result<std::vector<std::uint8_t>> png);

    struct LogoImport {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        // Stops the decode: the model going away or a newer choice.
        std::shared_ptr<Branding::LogoDecodeCancel> cancel;
    };

    PreferencesEnvironment env_;
    std::shared_ptr<PreferencesModel *> alive_;

    std::vector<SectionRow> rows_;
    std::string brandName_;
    std::optional<std::vector<std::uint8_t>> brandLogo_;
    bool linkedMediaFolderOnly_ = true;
    std::optional<std::string> brandingError_;
    Branding::LogoFraming framing_;
    std::optional<double> logoAspect_;
    QuickLookState quickLookState_;

    std::optional<QuickLookClose::AskedQuestion> question_;
    std::vector<platform::MainQueue::TimerID> trustPolls_;
    std::optional<double> setupStartedAt_;
    std::optional<double> setupDeadline_;
    bool confirmationOpen_ = false;

    bool importingLogo_ = false;
    std::uint64_t logoImportSerial_ = 0;
    std::vector<LogoImport> logoImports_;
};

} // namespace velloc::settings
