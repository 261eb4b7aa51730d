#pragma once
// Report branding: the logo file (imported by LogoImport.h), the process-wide logo cache,
// the arithmetic that keeps the logo's placement sensible, and the snapshot of
// every brand value the report page draws.
#include "Velloc/session/PageCalls.h"
#include "Velloc/settings/SettingsStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velloc::settings::Branding {

// Where the logo sits in the 4:3 box the report reserves for it.
struct LogoFraming {
    double zoom = 1;
    // Displacement of the logo's centre from the box's centre, as fractions
    // of the box's width and height.
    double offsetX = 0;
    double offsetY = 0;

    bool operator==(const LogoFraming &) const = default;
};

LogoFraming clampFraming(std::optional<double> aspect, double zoom, double offsetX, double offsetY);

struct Snapshot {
    std::optional<std::string> name;
    std::optional<std::string> logoDataURI;
    std::optional<double> logoAspect;
    LogoFraming framing;

    bool operator==(const Snapshot &) const = default;
};

// Why a logo import failed: the image (not an image, a file or a picture too
// large, not convertible), or the place the logo is kept (no settings folder
// for this account, no space left, a folder it may not write in, any other
// failure to save it).
enum class BrandingError {
    unreadableImage,
    fileTooLarge,
    imageTooLarge,
    encodingFailed,
    noSettingsFolder,
    diskFull,
    folderNotWritable,
    storeFailed,
};

// The sentence the Settings window shows for a failed logo import; the one
// for an unreadable file names exactly the formats this computer reads.
const char *errorText(BrandingError error);

// What a failure to save the logo (an errno value) means for the person who
// chose it.
BrandingError storeError(int error);

// The formats the logo import reads, as the file chooser offers them.
struct LogoFileType {
    const char *mimeType;
    const char *pattern;
};
std::vector<LogoFileType> readableLogoTypes();
// "PNG, JPEG, TIFF, HEIC, PDF, and SVG", without HEIC where it cannot be read.
const char *readableLogoFormats();

// Source files above this many bytes are refused before anything is read.
inline constexpr std::uint64_t maximumSourceBytes = 64ull * 1024 * 1024;
// The stored logo's longer side.
inline constexpr int maximumLogoSide = 900;

template <class T> using Result = std::variant<T, BrandingError>;

// "Branding/logo.png" in the folder that holds settings.json.
std::filesystem::path logoFile();
// Tests and tools point the logo somewhere else; this also forgets the cache.
void setLogoFileForTesting(std::optional<std::filesystem::path> file);

bool hasLogo();

// Stores `png` as the logo file, refreshes the cache and announces the change.
std::optional<BrandingError> installLogo(const std::vector<std::uint8_t> &png);
// Removes the logo file; true when no logo file remains.
bool deleteLogo();

// The stored logo as read from its file: its PNG bytes and the size its
// header declares (the file is never decoded here; the page and the Settings
// window draw it).
struct StoredLogo {
    std::vector<std::uint8_t> png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The logo file read now; none when there is no regular file, or it is
// larger than any stored logo, or it is no PNG with a size.
std::optional<StoredLogo> readStoredLogo();

struct CachedLogo {
    std::optional<std::string> dataURI;
    std::optional<double> aspect;
};
// The logo as the report shows it, read from its file once and again only
// when this process changes the logo or reloads it.
CachedLogo cachedLogo();
// Reads the logo file again, for a logo another program stored (such as
// velloc-settings brand-import); returns whether what the report shows of it
// changed. Announces nothing.
bool reloadLogo();

Snapshot snapshot(const AppSettings &settings);

// The brand as the page draws it.
page::Brand pageBrand(const Snapshot &snapshot);

} // namespace velloc::settings::Branding
