#include "Velloc/settings/PreferencesModel.h"

#include "Corvane/storage/base/AsciiText.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/settings/LinkedMediaScope.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/LogoSandbox.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "quicklook-close/CloseProtocol.h"

#include <algorithm>
#include <unistd.h>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;
using QuickLookClose::HelperRequest;

constexpr double setupWaitLimit = 120.0;

std::optional<DefaultsStore> groupDefaults() {
    return DefaultsStore::open(std::string(applicationGroupDefaultsDomain));
}

// The stored logo's PNG, as the logo box shows it.
std::optional<std::vector<std::uint8_t>> storedLogoPNG() {
    if (auto logo = Branding::readStoredLogo())
        return std::move(logo->png);
    return std::nullopt;
}

std::int32_t ownProcessID() {
    return static_cast<std::int32_t>(::getpid());
}

} // namespace

const char *quickLookStatusText(const QuickLookState &state) {
    switch (state.kind) {
    case QuickLookState::off:
        return "Off. The preview stays open after you open a report.";
    case QuickLookState::checking:
        return "Checking the accessibility bus…";
    case QuickLookState::waiting:
        return "Waiting for you to turn the accessibility bus (AT-SPI) on in your desktop’s accessibility "
               "settings. The box checks itself once it is on; click it again to stop waiting.";
    case QuickLookState::on:
        return "On. The helper can use the accessibility bus, and the preview closes by itself once the "
               "report "
               "is open.";
    case QuickLookState::notAllowed:
        break;
    }
    if (state.reason == NotAllowedReason::withdrawn)
        return "Off — the accessibility bus was turned off. To use this again, turn it on in your desktop’s "
               "accessibility settings and check the box again.";
    return "Off — the helper cannot use the accessibility bus. Turn the accessibility bus (AT-SPI) on in "
           "your "
           "desktop’s accessibility settings (Open Accessibility Settings… below), then check the box again.";
}

const char *const PreferencesModel::confirmationMessage = "Allow Velloc to close the preview?";
const char *const PreferencesModel::confirmationInformativeText =
    "The preview window is found and closed through the desktop’s accessibility bus (AT-SPI), so closing it "
    "needs that bus to be on. “Velloc Preview Helper” — a small part of Velloc that runs only when you open "
    "a "
    "report from the preview — uses it to close that one preview, and quits.\n\nThe box checks itself once "
    "the helper can use the accessibility bus. You can turn the bus on or off at any time in your desktop’s "
    "accessibility settings (in GNOME, Settings › Accessibility; in KDE Plasma, Accessibility in KDE’s "
    "settings program, systemsettings). Opening reports from the preview works either way.";

PreferencesModel::PreferencesModel(PreferencesEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<PreferencesModel *>(this)) {
    if (!env_.wallNow)
        env_.wallNow = QuickLookClose::secondsSince1970;
    if (!env_.newQuestionIdentifier)
        env_.newQuestionIdentifier = [] { return corvane::uppercasedASCII(freshRunID()); };
    reload();
}

PreferencesModel::~PreferencesModel() {
    for (auto timer : trustPolls_)
        env_.queue.cancel(timer);
    // A decode still running is stopped, so closing the window or quitting
    // never waits for one; its result then finds no model and is dropped.
    alive_.reset();
    for (auto &running : logoImports_)
        running.cancel->cancel();
    for (auto &running : logoImports_)
        running.thread.join();
}

void PreferencesModel::changed() {
    if (onChange)
        onChange();
}

void PreferencesModel::reload() {
    if (quickLookState_.kind != QuickLookState::checking && quickLookState_.kind != QuickLookState::waiting) {
        const auto cached = QuickLookClose::cachedHelperTrust();
        quickLookState_ = {QuickLookClose::autoCloseEnabled() && cached && cached->trusted
                               ? QuickLookState::on
                               : QuickLookState::off};
        applyHelperTrust();
    }
    linkedMediaFolderOnly_ = readLinkedMediaFolderOnly();
    const AppSettings &settings = env_.store.settings();
    brandName_ = settings.brandName.value_or("");
    brandLogo_ = storedLogoPNG();
    logoAspect_ = Branding::cachedLogo().aspect;
    framing_ =
        Branding::clampFraming(logoAspect_, settings.brandLogoZoom.value_or(1),
                               settings.brandLogoOffsetX.value_or(0), settings.brandLogoOffsetY.value_or(0));
    brandingError_.reset();
    rows_.clear();
    for (const auto &id : settings.sectionOrder) {
        const auto section = reportSectionFrom(id);
        if (!section || !canBeHidden(*section))
            continue;
        rows_.push_back({*section, std::find(settings.hiddenSections.begin(), settings.hiddenSections.end(),
                                             id) == settings.hiddenSections.end()});
    }
    changed();
}

void PreferencesModel::setSectionVisible(ReportSection section, bool visible) {
    auto row =
        std::find_if(rows_.begin(), rows_.end(), [&](const SectionRow &r) { return r.section == section; });
    if (row == rows_.end())
        return;
    row->isVisible = visible;
    commitRows();
}

void PreferencesModel::moveRows(const std::vector<std::size_t> &from, std::size_t to) {
    // List-move rules: the moved rows keep their order and land before the
    // row that was at `to` (or at the end).
    std::vector<bool> moving(rows_.size(), false);
    for (auto index : from)
        if (index < rows_.size())
            moving[index] = true;
    std::vector<SectionRow> moved, kept;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (moving[i])
            moved.push_back(rows_[i]);
        else {
            if (i < to)
                ++insertAt;
            kept.push_back(rows_[i]);
        }
    }
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(std::min(insertAt, kept.size())), moved.begin(),
                moved.end());
    rows_ = std::move(kept);
    commitRows();
}

void PreferencesModel::commitRows() {
    AppSettings candidate = env_.store.settings();
    candidate.sectionOrder.clear();
    candidate.hiddenSections.clear();
    for (const auto &row : rows_) {
        candidate.sectionOrder.emplace_back(identifier(row.section));
        if (!row.isVisible)
            candidate.hiddenSections.emplace_back(identifier(row.section));
    }
    env_.store.commit(candidate);
    changed();
}

void PreferencesModel::setBrandNameText(std::string text) {
    brandName_ = std::move(text);
    changed();
}

void PreferencesModel::commitBrandName() {
    AppSettings candidate = env_.store.settings();
    candidate.brandName = cleanedBrandName(brandName_);
    env_.store.commit(candidate);
    brandName_ = candidate.brandName.value_or("");
    changed();
}

void PreferencesModel::setLinkedMediaFolderOnly(bool value) {
    if (auto group = groupDefaults())
        group->set(std::string(linkedMediaFolderOnlyKey), value);
    linkedMediaFolderOnly_ = value;
    changed();
    platform::NotificationCenter::defaultCenter().post(linkedMediaScopeChangedNotification);
}

void PreferencesModel::chooseLogo() {
    if (!env_.pickLogoFile)
        return;
    if (auto file = env_.pickLogoFile())
        chooseLogoFile(*file);
}

void PreferencesModel::chooseLogoFile(const fs::path &file) {
    // The decode runs on a thread of its own, so a large or hostile file
    // never holds up the window; its result comes back on the main queue,
    // where only the newest choice is applied.
    const std::uint64_t import = ++logoImportSerial_;
    importingLogo_ = true;
    changed();
    std::erase_if(logoImports_, [](LogoImport &running) {
        if (!running.done->load()) {
            // Only the newest choice is applied: an older decode is stopped.
            running.cancel->cancel();
            return false;
        }
        running.thread.join();
        return true;
    });
    std::weak_ptr<PreferencesModel *> weak = alive_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto cancel = std::make_shared<Branding::LogoDecodeCancel>();
    platform::MainQueue &queue = env_.queue;
    std::thread thread([file, weak, done, cancel, import, &queue] {
        auto png = std::make_shared<Branding::Result<std::vector<std::uint8_t>>>(
            Branding::normalizedPNG(file, cancel.get()));
        queue.post([weak, import, png] {
            if (auto self = weak.lock())
                (*self)->finishLogoImport(import, std::move(*png));
        });
        done->store(true);
    });
    logoImports_.push_back({std::move(thread), std::move(done), std::move(cancel)});
}

void PreferencesModel::finishLogoImport(std::uint64_t import,
                                        Branding::Result<std::vector<std::uint8_t>> png) {
    if (import != logoImportSerial_)
        return;
    importingLogo_ = false;
    if (auto *error = std::get_if<Branding::BrandingError>(&png)) {
        brandingError_ = Branding::errorText(*error);
        changed();
        return;
    }
    framing_ = {};
    AppSettings candidate = env_.store.settings();
    candidate.brandLogoZoom = 1;
    candidate.brandLogoOffsetX = 0;
    candidate.brandLogoOffsetY = 0;
    env_.store.commit(candidate);
    if (auto error = Branding::installLogo(std::get<std::vector<std::uint8_t>>(png))) {
        brandingError_ = Branding::errorText(*error);
        changed();
        return;
    }
    brandLogo_ = storedLogoPNG();
    logoAspect_ = Branding::cachedLogo().aspect;
    brandingError_.reset();
    changed();
}

void PreferencesModel::removeLogo() {
    if (!Branding::deleteLogo()) {
        brandingError_ = removeLogoFailedText;
        changed();
        return;
    }
    brandLogo_.reset();
    logoAspect_.reset();
    brandingError_.reset();
    framing_ = {};
    commitFraming();
}

void PreferencesModel::setFraming(const Branding::LogoFraming &framing) {
    framing_ = framing;
    changed();
}

void PreferencesModel::commitFraming() {
    framing_ = Branding::clampFraming(logoAspect_, framing_.zoom, framing_.offsetX, framing_.offsetY);
    AppSettings candidate = env_.store.settings();
    candidate.brandLogoZoom = framing_.zoom;
    candidate.brandLogoOffsetX = framing_.offsetX;
    candidate.brandLogoOffsetY = framing_.offsetY;
    env_.store.commit(candidate);
    changed();
}

void PreferencesModel::resetFraming() {
    framing_ = {};
    commitFraming();
}

void PreferencesModel::restoreDefaults() {
    env_.store.resetToDefaults();
    if (Branding::hasLogo())
        Branding::deleteLogo();
    cancelTrustPolls();
    QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
    setState({QuickLookState::off});
    writeAutoCloseSwitch(false);
    if (auto standard = DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier)))
        standard->remove(quickLookHintShownKey);
    setLinkedMediaFolderOnly(true);
    reload();
}

// The Quick Look auto-close set-up.

std::optional<bool> PreferencesModel::decideTrust() const {
    std::optional<bool> fallback;
    if (auto cached = QuickLookClose::cachedHelperTrust())
        fallback = cached->trusted;
    return QuickLookClose::trustFromAnswer(fallback, QuickLookClose::readHelperAnswer(), question_);
}

void PreferencesModel::newQuestion() {
    question_ = QuickLookClose::AskedQuestion{env_.newQuestionIdentifier(), env_.wallNow()};
}

void PreferencesModel::setState(QuickLookState state) {
    if (quickLookState_ == state)
        return;
    quickLookState_ = state;
    changed();
}

void PreferencesModel::writeAutoCloseSwitch(bool on) {
    if (auto group = groupDefaults())
        group->set(std::string(QuickLookClose::autoCloseEnabledKey), on);
}

void PreferencesModel::schedulePoll(double delay, std::function<void(PreferencesModel &)> work) {
    std::weak_ptr<PreferencesModel *> weak = alive_;
    auto id = std::make_shared<platform::MainQueue::TimerID>(0);
    *id = env_.queue.schedule(delay, [weak, id, work = std::move(work)] {
        auto self = weak.lock();
        if (!self)
            return;
        PreferencesModel &model = **self;
        auto &polls = model.trustPolls_;
        polls.erase(std::remove(polls.begin(), polls.end(), *id), polls.end());
        work(model);
    });
    trustPolls_.push_back(*id);
}

void PreferencesModel::applyHelperTrust() {
    const auto decision = decideTrust();
    if (!decision)
        return;
    if (QuickLookClose::autoCloseEnabled()) {
        if (*decision) {
            setState({QuickLookState::on});
        } else {
            writeAutoCloseSwitch(false);
            setState(QuickLookState::notAllowedBecause(NotAllowedReason::withdrawn));
        }
        cancelTrustPolls();
        return;
    }
    switch (quickLookState_.kind) {
    case QuickLookState::off:
        return;
    case QuickLookState::on:
        setState({QuickLookState::off});
        return;
    case QuickLookState::notAllowed:
        if (quickLookState_.reason == NotAllowedReason::withdrawn)
            return;
        [[fallthrough]];
    case QuickLookState::checking:
    case QuickLookState::waiting:
        if (*decision) {
            writeAutoCloseSwitch(true);
            setState({QuickLookState::on});
            cancelTrustPolls();
        }
        return;
    }
}

void PreferencesModel::setQuickLookAutoClose(bool value) {
    const bool settingUp =
        quickLookState_.kind == QuickLookState::checking || quickLookState_.kind == QuickLookState::waiting;
    if (value && !settingUp) {
        setState({QuickLookState::checking});
        newQuestion();
        sendHelperRequest(HelperRequest::status);
        schedulePoll(0.8, [](PreferencesModel &m) { m.poll(false); });
        schedulePoll(1.6, [](PreferencesModel &m) { m.poll(false); });
        schedulePoll(3.0, [](PreferencesModel &m) { m.poll(true); });
        return;
    }
    if (!value)
        writeAutoCloseSwitch(false);
    cancelTrustPolls();
    QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
    setState({QuickLookState::off});
}

void PreferencesModel::poll(bool final) {
    if (quickLookState_.kind != QuickLookState::checking)
        return;
    if (!decideTrust() && !final)
        return;
    applyHelperTrust();
    if (quickLookState_.kind == QuickLookState::checking)
        confirmHelperSetup();
}

void PreferencesModel::confirmHelperSetup() {
    // A poll that comes due while the question is on screen must not ask it
    // a second time.
    if (confirmationOpen_ || !env_.confirmHelperSetup)
        return;
    confirmationOpen_ = true;
    std::weak_ptr<PreferencesModel *> weak = alive_;
    env_.confirmHelperSetup([weak](bool proceed) {
        auto self = weak.lock();
        if (!self)
            return;
        PreferencesModel &model = **self;
        model.confirmationOpen_ = false;
        if (!proceed) {
            model.setState({QuickLookState::off});
            return;
        }
        model.setState({QuickLookState::waiting});
        const double now = model.env_.clock.now();
        model.setupStartedAt_ = now;
        model.setupDeadline_ = now + setupWaitLimit;
        model.newQuestion();
        model.sendHelperRequest(HelperRequest::prompt);
        model.schedulePoll(3.0, [](PreferencesModel &m) { m.setupWaitTick(); });
    });
}

void PreferencesModel::setupWaitTick() {
    if (quickLookState_.kind != QuickLookState::waiting)
        return;
    if (setupDeadline_ && env_.clock.now() > *setupDeadline_) {
        cancelTrustPolls();
        setState(QuickLookState::notAllowedBecause(NotAllowedReason::notGranted));
        return;
    }
    sendHelperRequest(HelperRequest::status);
    schedulePoll(0.7, [](PreferencesModel &m) {
        if (m.quickLookState_.kind != QuickLookState::waiting)
            return;
        m.applyHelperTrust();
        if (m.quickLookState_.kind == QuickLookState::waiting)
            m.schedulePoll(3.0, [](PreferencesModel &next) { next.setupWaitTick(); });
    });
}

void PreferencesModel::requestHelperStatus() {
    if (quickLookState_.kind == QuickLookState::checking || quickLookState_.kind == QuickLookState::waiting)
        return;
    newQuestion();
    sendHelperRequest(HelperRequest::status);
    schedulePoll(0.7, [](PreferencesModel &m) { m.applyHelperTrust(); });
    schedulePoll(2.0, [](PreferencesModel &m) { m.applyHelperTrust(); });
}

void PreferencesModel::recheckHelperOnReturn() {
    if (quickLookState_.kind != QuickLookState::waiting || !setupStartedAt_ ||
        env_.clock.now() - *setupStartedAt_ <= 2.0) {
        requestHelperStatus();
        return;
    }
    sendHelperRequest(HelperRequest::status);
    schedulePoll(0.8, [](PreferencesModel &m) {
        if (m.quickLookState_.kind != QuickLookState::waiting)
            return;
        m.applyHelperTrust();
        if (m.quickLookState_.kind != QuickLookState::waiting)
            return;
        m.cancelTrustPolls();
        QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
        m.setState(QuickLookState::notAllowedBecause(NotAllowedReason::notGranted));
    });
}

void PreferencesModel::abandonQuickLookSetup() {
    if (quickLookState_.kind != QuickLookState::checking && quickLookState_.kind != QuickLookState::waiting)
        return;
    cancelTrustPolls();
    QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
    setState({QuickLookState::off});
}

void PreferencesModel::cancelTrustPolls() {
    for (auto timer : trustPolls_)
        env_.queue.cancel(timer);
    trustPolls_.clear();
    setupDeadline_.reset();
    setupStartedAt_.reset();
}

void PreferencesModel::sendHelperRequest(HelperRequest kind) {
    if (!question_)
        newQuestion();
    // Without a folder of this user's own no file is written; the helper is
    // started all the same and the set-up ends through its own limits.
    QuickLookClose::writeRequest(kind, question_->text, env_.wallNow());
    if (env_.launchHelper)
        env_.launchHelper(kind == HelperRequest::prompt);
}

} // namespace velloc::settings
