/*
 * Backs the Settings window with working copies of the stored values and calls onChange after
 * edits. A lasting edit copies the store's current settings, alters its own fields and commits the
 * whole candidate, so fields it leaves alone keep their stored values. Typed names and framing
 * drags stay in the editor until their commit call, and the linked-media switch goes to the
 * application group's defaults instead. A chosen logo is decoded on a worker thread, and its
 * result returns through the main queue before it is installed.
 */
#include "Velloc/settings/SettingsEditor.h"

#include "Velloc/settings/LinkedMediaScope.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/LogoSandbox.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;

// The stored logo's PNG, as the logo box shows it.
std::optional<std::vector<std::uint8_t>> storedLogoPNG() {
    if (auto logo = Branding::readStoredLogo())
        return std::move(logo->png);
    return std::nullopt;
}

} // namespace

// The set-up is built from env_, which is declared earlier and so already filled, not from the
// moved-from parameter. A change it reports while being constructed reaches nobody, as onChange is
// still empty.
SettingsEditor::SettingsEditor(SettingsEditorEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<SettingsEditor *>(this)),
      autoClose_(autoCloseEnvironment(env_), [this] { changed(); }) {
    reloadSettings();
}

// The values are matched by position, so their order has to follow AutoCloseEnvironment's.
AutoCloseEnvironment SettingsEditor::autoCloseEnvironment(const SettingsEditorEnvironment &environment) {
    return {environment.queue,
            environment.clock,
            environment.wallNow,
            environment.newQuestionIdentifier,
            environment.confirmHelperSetup,
            environment.launchHelper};
}

SettingsEditor::~SettingsEditor() {
    // A decode still running is stopped, so closing the window or quitting
    // never waits for one; its result then finds no model and is dropped.
    alive_.reset();
    // Every decode is cancelled before the first join, so they wind down side by side instead of
    // one after another.
    for (auto &running : logoImports_)
        running.cancel->cancel();
    // Destroying a std::thread that is still joinable ends the program, so each one is joined
    // here.
    for (auto &running : logoImports_)
        running.thread.join();
}

// Calling an empty std::function throws, hence the test for a window that has not set onChange
// yet.
void SettingsEditor::changed() {
    if (onChange)
        onChange();
}

void SettingsEditor::reload() {
    autoClose_.reload();
    reloadSettings();
}

// Overwrites the working copies, so a typed name or a dragged framing that was not committed is
// lost. The aspect is read before the framing because clampFraming needs it.
void SettingsEditor::reloadSettings() {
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
    // Unknown identifiers and sections that are always shown get no row, so the window can neither
    // hide nor move them.
    for (const auto &id : settings.sectionOrder) {
        const auto section = reportSectionFrom(id);
        if (!section || !canBeHidden(*section))
            continue;
        rows_.push_back({*section, std::find(settings.hiddenSections.begin(), settings.hiddenSections.end(),
                                             id) == settings.hiddenSections.end()});
    }
    changed();
}

// A section without a row is ignored; any other change is committed at once.
void SettingsEditor::setSectionVisible(ReportSection section, bool visible) {
    auto row =
        std::find_if(rows_.begin(), rows_.end(), [&](const SectionRow &r) { return r.section == section; });
    if (row == rows_.end())
        return;
    row->isVisible = visible;
    commitRows();
}

// With rows A B C D, moving {0, 2} to 3 keeps B and D, of which only B stood before index 3, so A
// and C go in at 1 and give B A C D. Out-of-range indices are skipped and repeated ones count
// once.
void SettingsEditor::moveRows(const std::vector<std::size_t> &from, std::size_t to) {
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
            // `to` refers to the list before anything is taken out, so only the kept rows in front
            // of it count towards the insertion point.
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

// Rebuilds both lists from the rows alone. Sections without a row are missing from the candidate,
// and the store's normalisation appends them after the listed ones.
void SettingsEditor::commitRows() {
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

void SettingsEditor::setBrandNameText(std::string text) {
    brandName_ = std::move(text);
    changed();
}

// Cleans the name before the commit so that the field shows the cleaned text too: "  Acme "
// becomes "Acme", and a blank name is stored as none.
void SettingsEditor::commitBrandName() {
    AppSettings candidate = env_.store.settings();
    candidate.brandName = cleanedBrandName(brandName_);
    env_.store.commit(candidate);
    brandName_ = candidate.brandName.value_or("");
    changed();
}

// This switch is not part of AppSettings, so the store's own notification does not cover it and a
// separate one is posted.
void SettingsEditor::setLinkedMediaFolderOnly(bool value) {
    if (auto group = DefaultsStore::open(std::string(applicationGroupDefaultsDomain)))
        group->set(std::string(linkedMediaFolderOnlyKey), value);
    linkedMediaFolderOnly_ = value;
    changed();
    platform::NotificationCenter::defaultCenter().post(linkedMediaScopeChangedNotification);
}

void SettingsEditor::chooseLogo() {
    if (!env_.pickLogoFile)
        return;
    if (auto file = env_.pickLogoFile())
        chooseLogoFile(*file);
}

void SettingsEditor::chooseLogoFile(const fs::path &file) {
    // The decode runs on a thread of its own, so a large or hostile file
    // never holds up the window; its result comes back on the main queue,
    // where only the newest choice is applied.
    const std::uint64_t import = ++logoImportSerial_;
    importingLogo_ = true;
    changed();
    // Finished threads are joined and dropped here. One still decoding is only cancelled and stays
    // in the list, to be joined by a later choice or the destructor, so choosing a file does not
    // wait for it.
    std::erase_if(logoImports_, [](LogoImport &running) {
        if (!running.done->load()) {
            // Only the newest choice is applied: an older decode is stopped.
            running.cancel->cancel();
            return false;
        }
        running.thread.join();
        return true;
    });
    // The posted result may run after the editor is gone; the weak pointer then fails to lock,
    // where a captured `this` would dangle.
    std::weak_ptr<SettingsEditor *> weak = alive_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto cancel = std::make_shared<Branding::LogoDecodeCancel>();
    // The thread holds this by reference, so the queue must outlive the editor, whose destructor
    // joins the thread.
    platform::MainQueue &queue = env_.queue;
    std::thread thread([file, weak, done, cancel, import, &queue] {
        auto png = std::make_shared<Branding::Result<std::vector<std::uint8_t>>>(
            Branding::normalizedPNG(file, cancel.get()));
        queue.post([weak, import, png] {
            if (auto self = weak.lock())
                (*self)->finishLogoImport(import, std::move(*png));
        });
        // Set last, after the result is posted, so a join on a thread marked done returns almost
        // at once.
        done->store(true);
    });
    logoImports_.push_back({std::move(thread), std::move(done), std::move(cancel)});
}

// If a second file is chosen while the first is decoding, the first result carries 1 while the
// serial is 2. It is dropped, and importingLogo_ stays true until the second arrives.
void SettingsEditor::finishLogoImport(std::uint64_t import, Branding::Result<std::vector<std::uint8_t>> png) {
    if (import != logoImportSerial_)
        return;
    importingLogo_ = false;
    if (auto *error = std::get_if<Branding::BrandingError>(&png)) {
        brandingError_ = Branding::errorText(*error);
        changed();
        return;
    }
    // The framing belonged to the previous picture, so it is reset and stored before the new logo
    // goes in.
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

// The aspect is cleared before commitFraming, which clamps against it and also reports the change.
// When the deletion fails, the logo and its framing stay as they were.
void SettingsEditor::removeLogo() {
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

void SettingsEditor::setFraming(const Branding::LogoFraming &framing) {
    framing_ = framing;
    changed();
}

// Dragging may leave the framing out of range; it is clamped here, so the window shows the clamped
// values as well.
void SettingsEditor::commitFraming() {
    framing_ = Branding::clampFraming(logoAspect_, framing_.zoom, framing_.offsetX, framing_.offsetY);
    AppSettings candidate = env_.store.settings();
    candidate.brandLogoZoom = framing_.zoom;
    candidate.brandLogoOffsetX = framing_.offsetX;
    candidate.brandLogoOffsetY = framing_.offsetY;
    env_.store.commit(candidate);
    changed();
}

void SettingsEditor::resetFraming() {
    framing_ = {};
    commitFraming();
}

// The reload comes last because it refreshes the working copies from what the steps before it left
// in the stores.
void SettingsEditor::restoreDefaults() {
    env_.store.resetToDefaults();
    if (Branding::hasLogo())
        Branding::deleteLogo();
    autoClose_.restoreDefaults();
    setLinkedMediaFolderOnly(true);
    reload();
}

} // namespace velloc::settings
