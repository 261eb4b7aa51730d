/*
 * Collects the media check's options from the command line, verifies that they fit together, and
 * runs the check over a finished report. The caller offers arguments one by one, asks for validity
 * once all are taken, and then requests the payload, which uses the folders stored earlier.
 */
#include "tools/velloc-report/MediaCheckOption.h"

#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/settings/LinkedMediaScope.h"

#include <iostream>
#include <memory>
#include <string_view>

namespace velloc {

// True means the argument was used, false that it was wrong and the error is already printed, and
// no value that it is not one of these options. For a folder option, i is left on the folder, so
// the caller's own increment moves past it.
std::optional<bool> MediaCheckOption::take(int argc, char **argv, int &i) {
    const std::string_view argument = argv[i];
    if (argument == "--media-check") {
        enabled = true;
        return true;
    }
    if (argument != "--delivery" && argument != "--mount-root")
        return std::nullopt;
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::cerr << "velloc-report: " << argument << " needs a folder\n";
        return false;
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(argv[++i], error);
    if (error) {
        std::cerr << "velloc-report: " << argument << ": " << error.message() << "\n";
        return false;
    }
    (argument == "--delivery" ? delivery : mountRoot) = std::move(folder);
    return true;
}

bool MediaCheckOption::valid() const {
    // Can be judged only after the last argument, as --delivery may come before --media-check.
    if (!enabled && (delivery || mountRoot)) {
        std::cerr << "velloc-report: " << (delivery ? "--delivery" : "--mount-root")
                  << " needs --media-check\n";
        return false;
    }
    return true;
}

MediaCheckPayloadResult MediaCheckOption::payload(const ReportRunResult &report,
                                                  const std::filesystem::path &aafURL,
                                                  std::uint64_t requestID) const {
    // The checker works from this copy of the model, and the payload then takes it over, so it may
    // be moved only after the run.
    auto snapshot = std::make_shared<const ReportModel>(report.model);
    MediaAvailabilityChecker checker =
        mediaCheckerFor(*snapshot, aafURL, delivery,
                        delivery ? MediaCheckBudget::deliveryFolderRun() : MediaCheckBudget::automaticRun(),
                        MediaCheckScope{readLinkedMediaFolderOnly(), mountRoot.value_or(defaultMountRoot())});
    MediaCheckOutcome outcome = checker.run();
    if (now) {
        // Shifts the run to end at now while keeping its length: 10:00:00 to 10:00:03 with now at
        // 12:00:00 becomes 11:59:57 to 12:00:00. The start must be set first, as it needs the old
        // finish.
        outcome.startedAt = *now - (outcome.finishedAt - outcome.startedAt);
        outcome.finishedAt = *now;
    }
    return buildMediaCheckPayload(outcome, std::move(snapshot), requestID);
}

} // namespace velloc
