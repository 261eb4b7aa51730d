/*
 * Separates "-Name value" pairs from the command line and reads them as text, booleans or numbers.
 * take rewrites the caller's vector, so it has to run before other code reads the arguments, and
 * it passes the same pairs to setLaunchArguments. The typed readers give nullopt both for a
 * missing name and for a value they cannot read.
 */
#include "Velloc/app/LaunchArguments.h"
#include "Corvane/storage/base/AsciiText.h"

#include "platform/DefaultsStore.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace velloc::app {

LaunchArguments LaunchArguments::take(std::vector<std::string> &arguments) {
    LaunchArguments taken;
    std::vector<std::string> rest;
    std::vector<std::string> forDefaults;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // "-h" is the help option every program takes, never a name.
        const bool isName = i > 0 && argument.size() >= 2 && argument[0] == '-' &&
                            std::isalpha(static_cast<unsigned char>(argument[1])) && argument != "-h";
        // A name in last place has no value and stays with the rest. The next argument is taken
        // whatever it looks like, so "-Offset -5" gives "-5".
        if (isName && i + 1 < arguments.size()) {
            // When a name is repeated the last value wins here, while the list for the defaults
            // receives both pairs.
            taken.pairs_[argument.substr(1)] = arguments[i + 1];
            forDefaults.push_back(argument);
            forDefaults.push_back(arguments[i + 1]);
            ++i;
            continue;
        }
        rest.push_back(argument);
    }
    // Replaced only after the loop, which still reads from the old vector.
    arguments = std::move(rest);
    setLaunchArguments(forDefaults);
    return taken;
}

std::optional<std::string> LaunchArguments::stringValue(const std::string &name) const {
    auto it = pairs_.find(name);
    if (it == pairs_.end())
        return std::nullopt;
    return it->second;
}

void LaunchArguments::makePathAbsolute(const std::string &name, const std::filesystem::path &folder) {
    auto it = pairs_.find(name);
    if (it == pairs_.end() || it->second.empty() || folder.empty())
        return;
    const std::filesystem::path path = it->second;
    // With the folder "/tmp", "a.aaf" becomes "/tmp/a.aaf"; an absolute value is left alone.
    if (path.is_relative())
        it->second = (folder / path).string();
}

std::optional<bool> LaunchArguments::boolValue(const std::string &name) const {
    auto text = stringValue(name);
    if (!text)
        return std::nullopt;
    const std::string lower = corvane::lowercasedASCII(*text);
    if (lower == "yes" || lower == "true" || lower == "1")
        return true;
    if (lower == "no" || lower == "false" || lower == "0")
        return false;
    return std::nullopt;
}

std::optional<double> LaunchArguments::doubleValue(const std::string &name) const {
    auto text = stringValue(name);
    // strtod skips leading white space, so it is refused beforehand.
    if (!text || text->empty() || std::isspace(static_cast<unsigned char>(text->front())))
        return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // The whole text must be used up: "12px" stops after "12" and is refused. The finite test
    // drops "inf", "nan" and overflow such as "1e999".
    if (end != text->c_str() + text->size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> readyDelaySeconds(const LaunchArguments &arguments) {
    auto value = arguments.doubleValue("VellocQuickLookCloseReadyDelaySeconds");
    if (!value || !(*value > 0 && *value <= 60))
        return std::nullopt;
    return value;
}

} // namespace velloc::app
