#pragma once
// The report settings: which sections a report shows and in which order, and
// the company name and logo framing of its header. One store owns them for
// the whole process and keeps them in "settings.json".
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::settings {

enum class ReportSection { overview, tracks, sourceFiles, clipEvents, linkedMedia, markers, warnings };

// The sections come from the one list the report page is built from too; the
// build checks that it names these, in this order.

// Every section in default order.
const std::array<ReportSection, 7> &allReportSections();
std::string_view identifier(ReportSection section);
std::optional<ReportSection> reportSectionFrom(std::string_view identifier);
// The section's heading, as the page shows it.
const char *sectionTitle(ReportSection section);
// Whether the settings may hide the section (the findings are always shown).
bool canBeHidden(ReportSection section);

struct AppSettings {
    std::vector<std::string> sectionOrder;
    std::vector<std::string> hiddenSections;
    std::optional<std::string> brandName;
    std::optional<double> brandLogoZoom;
    std::optional<double> brandLogoOffsetX;
    std::optional<double> brandLogoOffsetY;

    bool operator==(const AppSettings &) const = default;

    AppSettings normalized() const;
};

AppSettings defaultSettings();

// A company name as the header shows it: line breaks become one space, the
// ends are trimmed, at most 60 user-perceived characters are kept; none when
// nothing is left.
std::optional<std::string> cleanedBrandName(std::string_view name);

inline constexpr const char *settingsChangedNotification = "VellocSettingsChanged";
inline constexpr const char *linkedMediaScopeChangedNotification = "VellocLinkedMediaScopeChanged";

class SettingsStore {
  public:
    // The process's store, loaded at its creation.
    static SettingsStore &shared();

    // A store over `fileURL`, loaded at once.
    explicit SettingsStore(std::filesystem::path fileURL);

    const AppSettings &settings() const { return settings_; }
    const std::filesystem::path &fileURL() const { return fileURL_; }

    // Writes the settings; a failure is logged and otherwise ignored.
    void save();
    // Stores the normalised candidate, saves it and announces the change,
    // unless it equals the current settings.
    void commit(const AppSettings &candidate);
    void resetToDefaults();
    // Adopts what another program changed on disk (the settings file, the
    // logo), as velloc-settings brand-import does while a window is open: it
    // is announced as a commit is, when it changes what the settings hold or
    // what the report shows; the file is not written back.
    void adoptChangesOnDisk();

    // Where the process's store keeps its file; empty without an application
    // data folder, and then the settings are kept in memory only.
    static std::filesystem::path defaultFileURL();

    // What the file at `fileURL` holds, normalised, or the defaults; for a reader that never
    // owns the settings (the preview), so nothing is ever written.
    static AppSettings storedSettings(const std::filesystem::path &fileURL);

  private:
    void load();

    std::filesystem::path fileURL_;
    AppSettings settings_;
};

} // namespace velloc::settings
