// Support tool over the report settings and branding.
//
//   velloc-settings brand-import FILE
//   velloc-settings --help | --version
//
// Imports FILE as the report logo into the user's settings, as the Settings
// window's "Choose Logo…" does, and prints the branding snapshot as JSON.
// Exit status 1 with the refusal's text when the image is refused.
#include "Velloc/VellocVersion.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/SettingsStore.h"
#include "tools/terminal/StandardOptions.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <variant>

namespace {

using namespace velloc::settings;

const char *const usageText = "usage: velloc-settings brand-import FILE\n";

nlohmann::json snapshotJSON(const Branding::Snapshot &snapshot) {
    nlohmann::json out = nlohmann::json::object();
    out["name"] = snapshot.name ? nlohmann::json(*snapshot.name) : nlohmann::json(nullptr);
    out["logoDataURI"] =
        snapshot.logoDataURI ? nlohmann::json(*snapshot.logoDataURI) : nlohmann::json(nullptr);
    out["logoAspect"] = snapshot.logoAspect ? nlohmann::json(*snapshot.logoAspect) : nlohmann::json(nullptr);
    out["framing"] = {{"zoom", snapshot.framing.zoom},
                      {"offsetX", snapshot.framing.offsetX},
                      {"offsetY", snapshot.framing.offsetY}};
    return out;
}

int brandImport(const std::filesystem::path &file) {
    auto png = Branding::normalizedPNG(file);
    if (auto *error = std::get_if<Branding::BrandingError>(&png)) {
        std::cerr << Branding::errorText(*error) << "\n";
        return 1;
    }
    SettingsStore &store = SettingsStore::shared();
    AppSettings candidate = store.settings();
    candidate.brandLogoZoom = 1;
    candidate.brandLogoOffsetX = 0;
    candidate.brandLogoOffsetY = 0;
    store.commit(candidate);
    if (auto error = Branding::installLogo(std::get<std::vector<std::uint8_t>>(png))) {
        std::cerr << Branding::errorText(*error) << "\n";
        return 1;
    }
    std::cout << snapshotJSON(Branding::snapshot(store.settings())).dump(2) << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "brand-import")
        return brandImport(argv[2]);
    if (const auto option = argc == 2 ? velloc::standardOption(argv[1]) : std::nullopt)
        return velloc::answerStandardOption(*option, velloc::helpText(usageText, "velloc-settings"),
                                            "velloc-settings", velloc::vellocVersion);
    std::cerr << usageText;
    return 2;
}
