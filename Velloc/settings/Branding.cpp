/*
 * Keeps the report's logo as one PNG on disk with a data URI of it cached in memory, and turns it
 * with the brand settings into what the page shows. Installing or deleting changes the file, then
 * the cache, then posts the settings notification, so observers that read the logo find the new
 * state. Reading goes through a lazily filled cache, while snapshot() cleans the name and clamps
 * the framing to the logo's shape. The cache and the path override are plain statics without a
 * lock.
 */
#include "Velloc/settings/Branding.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/base/Base64.h"
#include "Velloc/settings/ImageHeader.h"
#include "Velloc/settings/LogoImport.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptorIO.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

namespace velloc::settings::Branding {
namespace {

namespace fs = std::filesystem;

constexpr const char *logCategory = "branding";
constexpr double boxAspect = 4.0 / 3.0;
// A stored logo is at most 900 pixels square as an RGBA PNG; anything much
// larger on disk is not ours and is not read.
constexpr std::uintmax_t maximumLogoFileBytes = 16 * 1024 * 1024;

// `loaded` tells "no logo" from "not looked yet", so a missing file isn't looked for on each call.
struct Cache {
    bool loaded = false;
    CachedLogo logo;
};

Cache &cache() {
    static Cache instance;
    return instance;
}

std::optional<fs::path> &logoFileOverride() {
    static std::optional<fs::path> file;
    return file;
}

void loadCacheFromFile() {
    Cache &c = cache();
    c.loaded = true;
    // Emptied first, so a file that can't be read leaves no earlier logo behind.
    c.logo = {};
    if (auto logo = readStoredLogo()) {
        const std::string_view png(reinterpret_cast<const char *>(logo->png.data()), logo->png.size());
        c.logo = {"data:image/png;base64," + base64(png), double(logo->width) / double(logo->height)};
    }
}

} // namespace

// Keeps zoom within 0.25 to 4 and limits each offset by the room the image has at that zoom. A
// missing, non-finite or non-positive aspect is treated as the box's own shape.
LogoFraming clampFraming(std::optional<double> aspect, double zoom, double offsetX, double offsetY) {
    double horizontalFactor = 1;
    double verticalFactor = 1;
    if (aspect && std::isfinite(*aspect) && *aspect > 0) {
        // The share of the box the image fills when fitted whole: an aspect of 2 fills the full
        // width and (4/3)/2, about 0.67, of the height.
        verticalFactor = std::min(boxAspect / *aspect, 1.0);
        horizontalFactor = std::min(*aspect / boxAspect, 1.0);
    }
    // NaN fails every comparison, so it needs its own test; infinities end at the nearest bound.
    if (std::isnan(zoom))
        zoom = 1;
    else if (zoom <= 0.25)
        zoom = 0.25;
    else if (zoom > 4)
        zoom = 4;
    // Half the gap or the overhang, whichever there is, hence the absolute value. With an aspect
    // of 2, zoom 1 gives 0 across and about 0.17 down; zoom 2 gives 0.5 across and again about
    // 0.17 down.
    const double horizontalLimit = std::fabs(zoom * horizontalFactor - 1) / 2;
    const double verticalLimit = std::fabs(zoom * verticalFactor - 1) / 2;
    auto clamp = [](double value, double limit) {
        if (std::isnan(value))
            value = 0;
        if (value < -limit)
            value = -limit;
        if (value > limit)
            value = limit;
        return value;
    };
    return {zoom, clamp(offsetX, horizontalLimit), clamp(offsetY, verticalLimit)};
}

const char *errorText(BrandingError error) {
    switch (error) {
    case BrandingError::fileTooLarge:
        return "That image file is too large. Try one under 64 MB.";
    case BrandingError::imageTooLarge:
        return "That image is too large: a logo can have at most 100 megapixels (such as 10,000 × 10,000 "
               "pixels). Try a smaller copy of it.";
    case BrandingError::encodingFailed:
        return "That image couldn’t be prepared for the report. Try exporting it as a PNG first.";
    case BrandingError::noSettingsFolder:
        return "The logo couldn’t be saved: there is no settings folder to keep it in, as neither HOME nor "
               "XDG_CONFIG_HOME is set.";
    case BrandingError::diskFull:
        return "The logo couldn’t be saved: the disk that holds Velloc’s settings is full. Free some space "
               "and choose the image again.";
    case BrandingError::folderNotWritable:
        return "The logo couldn’t be saved: Velloc may not write in its settings folder. Check that folder’s "
               "permissions, then choose the image again.";
    case BrandingError::storeFailed:
        return "The logo couldn’t be saved in Velloc’s settings folder.";
    // Leaves the switch because its text depends on whether HEIC can be read here.
    case BrandingError::unreadableImage:
        break;
    }
    return readsHEIC()
               ? "That file couldn’t be read as an image. PNG, JPEG, TIFF, HEIC, PDF, and SVG all work."
               : "That file couldn’t be read as an image. PNG, JPEG, TIFF, PDF, and SVG all work.";
}

const char *readableLogoFormats() {
    return readsHEIC() ? "PNG, JPEG, TIFF, HEIC, PDF, and SVG" : "PNG, JPEG, TIFF, PDF, and SVG";
}

std::vector<LogoFileType> readableLogoTypes() {
    std::vector<LogoFileType> types = {
        {"image/png", "*.png"},     {"image/jpeg", "*.jpg"},  {"image/jpeg", "*.jpeg"},
        {"image/tiff", "*.tif"},    {"image/tiff", "*.tiff"}, {"application/pdf", "*.pdf"},
        {"image/svg+xml", "*.svg"},
    };
    // Offered only where HEIC can be read, to match the formats named in the messages.
    if (readsHEIC()) {
        types.push_back({"image/heic", "*.heic"});
        types.push_back({"image/heif", "*.heif"});
    }
    return types;
}

// An empty path means there is nowhere to keep a logo; callers must test for it before using the
// path.
fs::path logoFile() {
    if (logoFileOverride())
        return *logoFileOverride();
    const fs::path settingsFile = SettingsStore::defaultFileURL();
    if (settingsFile.empty())
        return {};
    return settingsFile.parent_path() / "Branding" / "logo.png";
}

void setLogoFileForTesting(std::optional<fs::path> file) {
    logoFileOverride() = std::move(file);
    // The cache belongs to the former path, so it is emptied and the next cachedLogo() reads the
    // new one.
    cache() = {};
}

// Returns none for a missing, oversized or non-regular file and for content whose header isn't a
// PNG's. The size in pixels comes from that header; the image itself isn't decoded here.
std::optional<StoredLogo> readStoredLogo() {
    const fs::path file = logoFile();
    if (file.empty())
        return std::nullopt;
    // Non-blocking, so a FIFO put in its place never waits for a writer.
    const corvane::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Checks the open descriptor, not the path, so the file tested is the one read even if the
    // path is replaced meanwhile.
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::uintmax_t(status.st_size) > maximumLogoFileBytes)
        return std::nullopt;
    StoredLogo logo;
    const std::string bytes = platform::readUpTo(fd.get(), std::size_t(status.st_size));
    logo.png.assign(bytes.begin(), bytes.end());
    const auto header = readImageHeader(logo.png.data(), logo.png.size());
    if (!header || header->format != ImageFormat::png)
        return std::nullopt;
    logo.width = header->width;
    logo.height = header->height;
    return logo;
}

// Tests only that something exists at the path, so a file readStoredLogo() refuses still counts.
bool hasLogo() {
    std::error_code error;
    const fs::path file = logoFile();
    return !file.empty() && fs::exists(file, error);
}

// Takes an errno value; a used-up quota counts as a full disk, and a value not listed, 0 included,
// is a plain store failure.
BrandingError storeError(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return BrandingError::diskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return BrandingError::folderNotWritable;
    default:
        return BrandingError::storeFailed;
    }
}

// Returns none on success. On failure it logs the detail, returns the kind for the user's message,
// and leaves the cache alone without posting.
std::optional<BrandingError> installLogo(const std::vector<std::uint8_t> &png) {
    const fs::path file = logoFile();
    std::optional<std::string> failure;
    BrandingError kind = BrandingError::storeFailed;
    std::error_code error;
    if (file.empty()) {
        failure = "no folder of this user's own is available";
        kind = BrandingError::noSettingsFolder;
    } else if (fs::create_directories(file.parent_path(), error); error) {
        failure = error.message();
        // The number is an errno value only in these two categories; in another the same number
        // could mean something else.
        kind = error.category() == std::generic_category() || error.category() == std::system_category()
                   ? storeError(error.value())
                   : BrandingError::storeFailed;
    } else {
        int writeError = 0;
        failure = platform::writeFileAtomically(
            file, std::string_view(reinterpret_cast<const char *>(png.data()), png.size()), &writeError);
        // Set on success as well, but read only when `failure` holds a text.
        kind = storeError(writeError);
    }
    if (failure) {
        platform::log(logCategory, platform::LogLevel::error, "failed to store brand logo: " + *failure);
        return kind;
    }
    // Read back from disk, so the cache holds what a later start would load.
    loadCacheFromFile();
    platform::log(logCategory, platform::LogLevel::info,
                  "brand logo installed (" + std::to_string(png.size()) + " bytes)");
    platform::NotificationCenter::defaultCenter().post(settingsChangedNotification);
    return std::nullopt;
}

// Returns whether the logo is gone, so a file that was already missing, or no folder at all,
// counts as success. The notification is posted either way.
bool deleteLogo() {
    const fs::path file = logoFile();
    std::error_code error;
    if (!file.empty() && !fs::remove(file, error) && error && error != std::errc::no_such_file_or_directory)
        platform::log(logCategory, platform::LogLevel::error,
                      "failed to remove brand logo: " + error.message());
    const bool gone = !hasLogo();
    if (gone) {
        cache().loaded = true;
        cache().logo = {};
    } else {
        // The file is still there, so the cache is matched to it again.
        loadCacheFromFile();
    }
    platform::NotificationCenter::defaultCenter().post(settingsChangedNotification);
    return gone;
}

CachedLogo cachedLogo() {
    if (!cache().loaded)
        loadCacheFromFile();
    return cache().logo;
}

// Tells whether the file on disk now gives another logo than the cached one. If nothing was
// cached, the first read becomes the baseline, so an unchanged file gives false.
bool reloadLogo() {
    const CachedLogo before = cachedLogo();
    loadCacheFromFile();
    return cache().logo.dataURI != before.dataURI || cache().logo.aspect != before.aspect;
}

Snapshot snapshot(const AppSettings &settings) {
    Snapshot result;
    if (settings.brandName)
        result.name = cleanedBrandName(*settings.brandName);
    const CachedLogo logo = cachedLogo();
    if (logo.dataURI) {
        result.logoDataURI = logo.dataURI;
        result.logoAspect = logo.aspect;
    }
    // Comes after the logo because the limits depend on its aspect; unset values mean zoom 1 and
    // no offset.
    result.framing =
        clampFraming(result.logoAspect, settings.brandLogoZoom.value_or(1),
                     settings.brandLogoOffsetX.value_or(0), settings.brandLogoOffsetY.value_or(0));
    return result;
}

page::Brand pageBrand(const Snapshot &s) {
    // The values are matched by position, so their order must follow page::Brand.
    return page::Brand{s.name,         s.logoDataURI,     s.logoAspect,
                       s.framing.zoom, s.framing.offsetX, s.framing.offsetY};
}

} // namespace velloc::settings::Branding
