/*
 * Keeps the report settings in memory and in a JSON file. Text from disk passes a size-limited
 * read, then decode, which rejects wrong types, then normalized, which mends the values against
 * the built-in section list. Changes enter through commit, which normalises, compares, saves and
 * notifies in that order. Normalising also reads the cached logo's aspect, so the logo has to be
 * current before settings are normalised.
 */
#include "Velloc/settings/SettingsStore.h"

#include "Velloc/report/text/UnicodeText.h"
#include "Velloc/settings/Branding.h"
#include "platform/JsonNesting.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <type_traits>
#include <unistd.h>

namespace velloc::settings {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char *logCategory = "settings";
// Far more than any settings file the application writes; a larger file is
// not read at all.
constexpr std::size_t maximumFileBytes = 1 << 20;
// A settings file needs two levels, an object holding arrays of strings, so this leaves ample
// room.
constexpr int maximumNesting = 32;
// Counted in characters as a reader sees them, not in bytes or code points.
constexpr std::size_t maximumNameCharacters = 60;

// An entry's position in the list equals its section's enum value; entry() relies on that.
struct SectionEntry {
    ReportSection section;
    std::string_view identifier;
    const char *title;
    // A settings file that does not list the section yet keeps it hidden.
    bool hiddenWhenNew;
    bool alwaysShown;
};

// Written by the build from the page's list of sections.
constexpr SectionEntry sectionList[] = {
#include "Velloc/settings/ReportSectionList.inc"
};

// Compares each position with the enum value it should hold, at compile time.
constexpr bool listFollowsTheEnum() {
    for (std::size_t i = 0; i < std::size(sectionList); ++i)
        if (sectionList[i].section != static_cast<ReportSection>(i))
            return false;
    return true;
}
// The sizes must agree too, since allReportSections() indexes the list by its own array's length.
static_assert(std::size(sectionList) ==
                      std::tuple_size_v<std::remove_cvref_t<decltype(allReportSections())>> &&
                  listFollowsTheEnum(),
              "the page's list of sections and ReportSection name the same sections in the same order");

// Indexes without a bounds check, so the argument must be one of the declared sections.
const SectionEntry &entry(ReportSection section) {
    return sectionList[static_cast<std::size_t>(section)];
}

bool contains(const std::vector<std::string> &list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A missing key, a value that is no array or a single element that is no string gives none for the
// whole list; an empty array is a valid list.
std::optional<std::vector<std::string>> stringList(const json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> list;
    for (const auto &element : *it) {
        if (!element.is_string())
            return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

// An optional member: absent or null is none; the wrong type fails decoding.
template <class T> bool optionalMember(const json &object, const char *key, std::optional<T> &out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    // Strings are taken as they are; every other T is read as a double, so a whole number such as
    // 2 is accepted too.
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string())
            return false;
        out = it->get<std::string>();
    } else {
        if (!it->is_number())
            return false;
        const double value = it->get<double>();
        if (!std::isfinite(value))
            return false;
        out = value;
    }
    return true;
}

// All or nothing: one bad member rejects the document instead of yielding half the settings. Both
// lists are required, though they may be empty, as normalized() fills them in. Unknown keys are
// ignored and so disappear at the next save.
std::optional<AppSettings> decode(std::string_view text) {
    const std::optional<json> parsed = platform::parseJSONWithin(text, maximumNesting);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json &document = *parsed;
    AppSettings settings;
    auto order = stringList(document, "sectionOrder");
    auto hidden = stringList(document, "hiddenSections");
    if (!order || !hidden)
        return std::nullopt;
    settings.sectionOrder = std::move(*order);
    settings.hiddenSections = std::move(*hidden);
    if (!optionalMember(document, "brandName", settings.brandName) ||
        !optionalMember(document, "brandLogoZoom", settings.brandLogoZoom) ||
        !optionalMember(document, "brandLogoOffsetX", settings.brandLogoOffsetX) ||
        !optionalMember(document, "brandLogoOffsetY", settings.brandLogoOffsetY))
        return std::nullopt;
    return settings;
}

// Unset values are left out rather than written as null; decode reads their absence back as unset.
std::string encode(const AppSettings &settings) {
    json object = json::object();
    object["sectionOrder"] = settings.sectionOrder;
    object["hiddenSections"] = settings.hiddenSections;
    if (settings.brandName)
        object["brandName"] = *settings.brandName;
    if (settings.brandLogoZoom)
        object["brandLogoZoom"] = *settings.brandLogoZoom;
    if (settings.brandLogoOffsetX)
        object["brandLogoOffsetX"] = *settings.brandLogoOffsetX;
    if (settings.brandLogoOffsetY)
        object["brandLogoOffsetY"] = *settings.brandLogoOffsetY;
    // nlohmann's object keeps its keys sorted, so members come out in order.
    return object.dump(2) + "\n";
}

// The file's text, read as one of the program's own files; none when there
// is no file, and the empty text when the file is refused, which then fails
// to decode like any other unusable file.
std::optional<std::string> readSmallFile(const fs::path &file) {
    platform::OwnFileRead read = platform::readOwnFile(file, maximumFileBytes);
    if (read.found == platform::OwnFileRead::Found::nothing)
        return std::nullopt;
    return std::move(read.text);
}

} // namespace

const std::array<ReportSection, 7> &allReportSections() {
    static const std::array<ReportSection, 7> sections = [] {
        std::array<ReportSection, 7> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = sectionList[i].section;
        return all;
    }();
    return sections;
}

std::string_view identifier(ReportSection section) {
    return entry(section).identifier;
}

const char *sectionTitle(ReportSection section) {
    return entry(section).title;
}

bool canBeHidden(ReportSection section) {
    return !entry(section).alwaysShown;
}

// The match is exact, including case; text that names no section gives none.
std::optional<ReportSection> reportSectionFrom(std::string_view text) {
    for (const auto &s : sectionList)
        if (s.identifier == text)
            return s.section;
    return std::nullopt;
}

// The name and framing stay unset here; normalized() supplies the framing.
AppSettings defaultSettings() {
    AppSettings settings;
    for (const auto &s : sectionList) {
        settings.sectionOrder.emplace_back(s.identifier);
        if (s.hiddenWhenNew)
            settings.hiddenSections.emplace_back(s.identifier);
    }
    return settings;
}

// Turns a name into one trimmed line of at most 60 characters, or none when nothing is left.
// Trimming follows the replacement of line breaks, so "\nAcme\r\n" first becomes " Acme " and then
// "Acme".
std::optional<std::string> cleanedBrandName(std::string_view name) {
    std::string text(name);
    // In this order, so that a CR LF pair becomes one space, not two.
    for (std::string_view lineBreak : {"\r\n", "\n", "\r", "\u2028", "\u2029", "\u0085"}) {
        std::string replaced;
        std::size_t from = 0;
        // Each round copies the text up to the break, adds one space and resumes behind the break;
        // the tail after the last one is appended below.
        for (std::size_t at; (at = text.find(lineBreak, from)) != std::string::npos;
             from = at + lineBreak.size())
            replaced.append(text, from, at - from).push_back(' ');
        replaced.append(text, from);
        text = std::move(replaced);
    }
    text = trimmedWhitespaceAndNewlines(text);
    if (text.empty())
        return std::nullopt;

    // ICU's character iterator treats a letter with its combining accents, or a joined emoji, as
    // one character, so the cut cannot split it.
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the name is kept at its full length rather than lost.
    if (U_FAILURE(status) || !characters)
        return text;
    characters->setText(unicode);
    std::size_t count = 0;
    // An offset in UTF-16 units, which is why the cut is made on the ICU string and not on the
    // UTF-8 text.
    int32_t end = characters->first();
    // For a 75-character name this stops at the 60th boundary, with `end` just behind that
    // character. A name of exactly 60 stops there too, and the cut then keeps all of it.
    for (int32_t next = characters->next(); next != icu::BreakIterator::DONE; next = characters->next()) {
        end = next;
        if (++count == maximumNameCharacters)
            break;
    }
    if (count < maximumNameCharacters)
        return text;
    std::string cut;
    unicode.tempSubString(0, end).toUTF8String(cut);
    return cut;
}

// Builds a fresh result in which each known section is listed once. Were the known sections a, b
// and c, the order b, x, b would become b, then a and c: x is unknown, the second b is a repeat,
// and the missing ones follow in built-in order.
AppSettings AppSettings::normalized() const {
    AppSettings result;
    for (const auto &id : sectionOrder)
        if (reportSectionFrom(id) && !contains(result.sectionOrder, id))
            result.sectionOrder.push_back(id);
    for (const auto &s : sectionList)
        if (!contains(result.sectionOrder, s.identifier))
            result.sectionOrder.emplace_back(s.identifier);

    // A section that is always shown (the findings) is dropped from the hidden list.
    for (const auto &id : hiddenSections) {
        const auto section = reportSectionFrom(id);
        if (section && canBeHidden(*section) && !contains(result.hiddenSections, id))
            result.hiddenSections.push_back(id);
    }
    // Looks in the original sectionOrder, as the result lists every section by now. A section
    // missing there is new to the file and starts hidden; one that is listed but not hidden was
    // made visible and stays so.
    for (const auto &s : sectionList)
        if (s.hiddenWhenNew && !contains(sectionOrder, s.identifier) &&
            !contains(result.hiddenSections, s.identifier))
            result.hiddenSections.emplace_back(s.identifier);

    // Unset values count as zoom 1 and offsets 0. The limits come from the cached logo, so the
    // same input can give another framing once the logo changes.
    const Branding::LogoFraming framing =
        Branding::clampFraming(Branding::cachedLogo().aspect, brandLogoZoom.value_or(1),
                               brandLogoOffsetX.value_or(0), brandLogoOffsetY.value_or(0));
    result.brandLogoZoom = framing.zoom;
    result.brandLogoOffsetX = framing.offsetX;
    result.brandLogoOffsetY = framing.offsetY;
    // A name that is blank after cleaning becomes unset.
    if (brandName)
        result.brandName = cleanedBrandName(*brandName);
    return result;
}

// Created on the first call, which reads the settings file and may write it.
SettingsStore &SettingsStore::shared() {
    static SettingsStore store(defaultFileURL());
    return store;
}

fs::path SettingsStore::defaultFileURL() {
    if (auto data = platform::applicationDataFolder())
        return *data / "velloc" / "settings.json";
    // Never a temporary folder: another user could plant or read the file in
    // a shared one, and a private one is gone at the next start. The
    // settings then live only as long as the program.
    return {};
}

// Only reads: unlike load(), it neither writes defaults back nor changes a store.
AppSettings SettingsStore::storedSettings(const fs::path &fileURL) {
    if (auto text = readSmallFile(fileURL))
        if (auto decoded = decode(*text))
            return decoded->normalized();
    return defaultSettings();
}

SettingsStore::SettingsStore(fs::path fileURL) : fileURL_(std::move(fileURL)) {
    load();
}

// Decoded settings are normalised in memory but not written back until a later commit changes
// something. No notification is posted.
void SettingsStore::load() {
    if (auto text = readSmallFile(fileURL_)) {
        if (auto decoded = decode(*text)) {
            settings_ = decoded->normalized();
            return;
        }
        platform::log(logCategory, platform::LogLevel::error,
                      "settings.json present but undecodable; falling back to defaults");
    }
    // Reached both without a file and with an undecodable one; in either case the defaults are
    // then written to disk.
    settings_ = defaultSettings();
    save();
}

// A failed write is only logged. The new settings stay in force in memory, and the next save tries
// again with the full set.
void SettingsStore::save() {
    if (const auto failure = platform::saveOwnFile(fileURL_, encode(settings_)))
        platform::log(logCategory, platform::LogLevel::error, "failed to persist settings: " + *failure);
}

// Compares after normalising, so a candidate that differs only by a repeated section or a space
// after the name causes no write and no notification. settings_ is replaced before the post, so
// observers that read the store see the new values.
void SettingsStore::commit(const AppSettings &candidate) {
    AppSettings normalised = candidate.normalized();
    if (normalised == settings_)
        return;
    settings_ = std::move(normalised);
    save();
    platform::NotificationCenter::defaultCenter().post(settingsChangedNotification);
}

// Goes through commit, so it saves and notifies only on a real difference. The logo itself is not
// touched.
void SettingsStore::resetToDefaults() {
    commit(defaultSettings());
}

void SettingsStore::adoptChangesOnDisk() {
    // The logo first: the settings' framing is kept within the logo's aspect.
    bool changed = Branding::reloadLogo();
    // A file that is absent or cannot be decoded leaves the current settings in place. Nothing is
    // saved here, so taking over a change does not write the file again.
    if (auto text = readSmallFile(fileURL_))
        if (auto decoded = decode(*text)) {
            AppSettings stored = decoded->normalized();
            if (!(stored == settings_)) {
                settings_ = std::move(stored);
                changed = true;
            }
        }
    // A new logo and new settings together cause a single notification.
    if (changed)
        platform::NotificationCenter::defaultCenter().post(settingsChangedNotification);
}

} // namespace velloc::settings
