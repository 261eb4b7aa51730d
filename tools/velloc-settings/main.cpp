// Support tool over the report settings and branding.
//
//   velloc-settings brand-import FILE
//   velloc-settings --help | -h | --version
//
// Imports FILE as the report logo into the user's settings, as the Settings
// window's "Choose Logo…" does, and prints the branding snapshot as JSON.
// Exit status 1 with the refusal's text when the image is refused, 2 for an
// unknown option or command (named, with the usage).
#include "Velloc/VellocVersion.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/SettingsStore.h"
#include "tools/terminal/ErrorText.h"
#include "tools/terminal/StandardOptions.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>
#include <variant>
#include <vector>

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
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (const auto option = velloc::standardOption(argument))
            return velloc::answerStandardOption(*option, velloc::helpText(usageText, "velloc-settings"),
                                                "velloc-settings", velloc::vellocVersion);
        if (argument.size() > 1 && argument.front() == '-') {
            std::cerr << "velloc-settings: unknown option " << velloc::escapedForTerminal(argument) << "\n"
                      << usageText;
            return 2;
        }
        operands.push_back(argument);
    }
    if (operands.size() == 2 && operands[0] == "brand-import")
        return brandImport(operands[1]);
    if (!operands.empty() && operands[0] != "brand-import")
        std::cerr << "velloc-settings: unknown command " << velloc::escapedForTerminal(operands[0]) << "\n";
    std::cerr << usageText;
    return 2;
}
