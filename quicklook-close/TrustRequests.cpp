/*
 * Exchanges questions and verdicts between the application and the helper. Requests travel as
 * small JSON files in a folder that only the user can change, one per kind and process id;
 * verdicts come back as values in the shared defaults. The requester writes a file with
 * writeRequest; takePendingRequest lists, claims, checks and deletes what it finds and returns at
 * most one request. The reply is stored by writeHelperAnswer, and trustFromAnswer matches it to
 * the question asked, by text and time. Times are wall-clock seconds since 1970, so the two
 * processes can compare them.
 */
#include "quicklook-close/TrustRequests.h"
#include "platform/FileDescriptorIO.h"

#include "Corvane/storage/base/AsciiText.h"
#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/base/RandomIDs.h"
#include "platform/AtomicFile.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "quicklook-close/CloseProtocol.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::QuickLookClose {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view requestNamePrefix = "quicklook-close-request-";
constexpr std::string_view requestNameSuffix = ".plist";
// One call lists at most 32 files of a kind and leaves the rest for a later call; the entry limit
// bounds the scan when the folder is full of other names.
constexpr std::size_t listedFileLimit = 32;
constexpr std::size_t listedEntryLimit = 32768;
constexpr std::size_t longestQuestion = 64;

// A folder that only this user can change, reached without a link.
bool isOwnClosedFolder(const fs::path &folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

// Makes each missing level with mode 0700.
bool makePrivateFolders(const fs::path &folder) {
    fs::path built;
    for (const auto &part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return isOwnClosedFolder(folder);
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): the two bytes C3 A9 count as
// one.
std::size_t characterCount(const std::string &text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

std::optional<DefaultsStore> groupSuite() {
    return DefaultsStore::open(std::string(applicationGroup));
}

void deleteClaimed(const fs::path &file) {
    // Listing does not look at the entry's type, so a claimed entry may be a folder; unlink fails
    // on it and rmdir removes it if it is empty.
    if (::unlink(file.c_str()) != 0)
        ::rmdir(file.c_str());
}

} // namespace

std::string_view requestKindText(HelperRequest kind) {
    return kind == HelperRequest::prompt ? "prompt" : "status";
}

std::optional<HelperRequest> requestKindFromText(std::string_view text) {
    if (text == "status")
        return HelperRequest::status;
    if (text == "prompt")
        return HelperRequest::prompt;
    return std::nullopt;
}

double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::optional<fs::path> groupContainerFolder() {
    auto data = platform::applicationDataFolder();
    if (!data)
        return std::nullopt;
    return *data / "velloc" / "groups" / std::string(applicationGroup);
}

std::optional<fs::path> requestsDirectory(const std::optional<fs::path> &folder) {
    if (folder)
        return folder;
    auto group = groupContainerFolder();
    if (!group)
        return std::nullopt;
    return *group / std::string(requestFolderName);
}

// The process id in the name gives each process one file per kind, such as
// quicklook-close-request-prompt-4711.plist; a newer request replaces the older one. The content
// is JSON despite the suffix.
std::string requestFileName(HelperRequest kind, std::int32_t pid) {
    return std::string(requestNamePrefix) + std::string(requestKindText(kind)) + "-" + std::to_string(pid) +
           std::string(requestNameSuffix);
}

bool writeRequest(HelperRequest kind, const std::string &question, double writtenAt,
                  const std::optional<fs::path> &folder) {
    auto directory = requestsDirectory(folder);
    if (!directory || !makePrivateFolders(*directory))
        return false;
    const json request = {{"kind", std::string(requestKindText(kind))},
                          {"writtenAt", writtenAt},
                          {"requester", static_cast<std::int32_t>(::getpid())},
                          {"question", question}};
    const fs::path target = *directory / requestFileName(kind, static_cast<std::int32_t>(::getpid()));
    // Its temporary name starts with a dot, so the helper never lists it.
    return !platform::writeFileAtomically(target, request.dump() + "\n");
}

// A missing file is no error here: the helper may have claimed it by renaming, after which this
// call no longer withdraws it.
void removePromptRequest(const std::optional<fs::path> &folder, std::int32_t pid) {
    if (auto directory = requestsDirectory(folder))
        ::unlink((*directory / requestFileName(HelperRequest::prompt, pid)).c_str());
}

std::optional<CachedTrust> cachedHelperTrust() {
    auto group = groupSuite();
    if (!group)
        return std::nullopt;
    auto trusted = storedDefaultsValue(*group, helperTrustedKey);
    if (!trusted || !trusted->is_boolean())
        return std::nullopt;
    auto checkedAt = storedDefaultsValue(*group, helperCheckedAtKey);
    // A verdict without a usable time is kept but dated 0, the start of 1970, so it looks very
    // old.
    return CachedTrust{trusted->get<bool>(),
                       checkedAt && checkedAt->is_number() ? checkedAt->get<double>() : 0.0};
}

std::optional<TrustAnswer> readHelperAnswer() {
    auto group = groupSuite();
    if (!group)
        return std::nullopt;
    auto answer = storedDefaultsValue(*group, helperAnswerKey);
    if (!answer || !answer->is_object())
        return std::nullopt;
    auto question = answer->find("question");
    auto trusted = answer->find("trusted");
    auto checkedAt = answer->find("checkedAt");
    // The three fields are needed together, since trustFromAnswer compares question and time
    // before it uses the verdict; a partial object counts as no answer.
    if (question == answer->end() || !question->is_string() || trusted == answer->end() ||
        !trusted->is_boolean() || checkedAt == answer->end() || !checkedAt->is_number())
        return std::nullopt;
    return TrustAnswer{question->get<std::string>(), trusted->get<bool>(), checkedAt->get<double>()};
}

std::optional<bool> trustFromAnswer(std::optional<bool> fallback, const std::optional<TrustAnswer> &answer,
                                    const std::optional<AskedQuestion> &asked) {
    if (!asked)
        return fallback;
    if (!answer)
        return std::nullopt;
    // An equal time counts. For a question asked at 100.0, an answer checked at 100.0 is used and
    // one from 99.5 is not, even with the same text.
    if (answer->question == asked->text && answer->checkedAt >= asked->askedAt)
        return answer->trusted;
    return std::nullopt;
}

std::optional<RequestFile> readRequestFile(const fs::path &file) {
    // Requests are flat; anything nested deeper than their fields is not one.
    auto read = platform::readOwnJSONFile(file, largestRequestFile, 2);
    if (!read || !read->is_object())
        return std::nullopt;
    const json &parsed = *read;
    RequestFile request;
    auto kind = parsed.find("kind");
    if (kind == parsed.end() || !kind->is_string())
        return std::nullopt;
    auto parsedKind = requestKindFromText(kind->get<std::string>());
    if (!parsedKind)
        return std::nullopt;
    request.kind = *parsedKind;
    auto writtenAt = parsed.find("writtenAt");
    if (writtenAt == parsed.end() || !writtenAt->is_number() || !std::isfinite(writtenAt->get<double>()))
        return std::nullopt;
    request.writtenAt = writtenAt->get<double>();
    auto requester = parsed.find("requester");
    if (requester == parsed.end() || !requester->is_number_integer())
        return std::nullopt;
    // Compared in the type the number was parsed as, before narrowing: 4294967297 cut to 32 bits
    // would become 1 and name a different process.
    if (requester->is_number_unsigned()
            ? requester->get<std::uint64_t>() > 2147483647u
            : (requester->get<std::int64_t>() < 1 || requester->get<std::int64_t>() > 2147483647))
        return std::nullopt;
    request.requester = static_cast<std::int32_t>(requester->get<std::int64_t>());
    // Catches 0, which the unsigned branch above lets through.
    if (request.requester < 1)
        return std::nullopt;
    auto question = parsed.find("question");
    if (question == parsed.end() || !question->is_string())
        return std::nullopt;
    request.question = question->get<std::string>();
    const std::size_t length = characterCount(request.question);
    if (length < 1 || length > longestQuestion)
        return std::nullopt;
    return request;
}

std::optional<fs::path> claimRequestFile(const fs::path &file) {
    // A name no other claim can have, or no claim at all.
    const std::optional<std::string> id = randomUUID();
    if (!id)
        return std::nullopt;
    const fs::path claimed =
        file.parent_path() / (".taken-" + std::to_string(::getpid()) + "-" + corvane::uppercasedASCII(*id));
    // A rename within one folder is atomic, so when two readers try the same file one succeeds and
    // the other finds the name gone. The new name lacks the request prefix, so later listings skip
    // it.
    if (::rename(file.c_str(), claimed.c_str()) != 0)
        return std::nullopt;
    return claimed;
}

std::vector<fs::path> listRequestFiles(HelperRequest kind, const fs::path &folder) {
    std::vector<fs::path> files;
    if (!isOwnClosedFolder(folder))
        return files;
    DIR *directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return files;
    const std::string prefix = std::string(requestNamePrefix) + std::string(requestKindText(kind)) + "-";
    std::size_t entries = 0;
    while (files.size() < listedFileLimit && entries < listedEntryLimit) {
        const dirent *entry = ::readdir(directory);
        if (entry == nullptr)
            break;
        ++entries;
        const std::string_view name(entry->d_name);
        // A loose test that passes a name with nothing or letters in place of the process id;
        // takePendingRequest compares the full name later.
        if (name.size() >= prefix.size() + requestNameSuffix.size() && name.starts_with(prefix) &&
            name.ends_with(requestNameSuffix))
            files.push_back(folder / std::string(name));
    }
    ::closedir(directory);
    return files;
}

bool acceptRequestFromPID(HelperRequest kind, std::int32_t pid) {
    if (isGenuineAppProcess(pid))
        return true;
    platform::log("quicklook-close", platform::LogLevel::info,
                  "helper dropped a " + std::string(requestKindText(kind)) + " request: pid " +
                      std::to_string(pid) + " is not a running, genuine Velloc");
    return false;
}

std::optional<PendingRequest> takePendingRequest(const std::optional<fs::path> &folder, double now,
                                                 const RequestAcceptance &accept) {
    auto directory = requestsDirectory(folder);
    if (!directory)
        return std::nullopt;
    std::optional<PendingRequest> accepted;
    // Prompts are gone through before status requests, so a waiting prompt that passes the checks
    // is returned ahead of them.
    for (HelperRequest kind : {HelperRequest::prompt, HelperRequest::status}) {
        for (const fs::path &listed : listRequestFiles(kind, *directory)) {
            // Claimed before reading, so that the checks and the deletion concern the same file
            // even if the requester writes a new one under the old name.
            auto claimed = claimRequestFile(listed);
            if (!claimed)
                continue; // another reader took it, or it vanished
            // Once one request is accepted, the remaining listed ones are still claimed and
            // deleted, but unread.
            if (!accepted) {
                // The name must match the content: a file named for 4711 must state requester
                // 4711. An age equal to requestLifetime still passes. accept runs last, only for
                // requests that met the other conditions.
                auto request = readRequestFile(*claimed);
                // A request stamped later than now is not trusted to be fresh:
                // only a writer with a wrong clock or a forger would do that.
                if (request && request->kind == kind &&
                    listed.filename() == requestFileName(kind, request->requester) &&
                    now - request->writtenAt >= 0 && now - request->writtenAt <= requestLifetime &&
                    accept(kind, request->requester))
                    accepted = PendingRequest{kind, request->requester, request->question};
            }
            deleteClaimed(*claimed);
        }
    }
    return accepted;
}

void storeHelperTrust(bool trusted) {
    auto group = groupSuite();
    if (!group)
        return;
    group->set(std::string(helperTrustedKey), trusted);
    group->set(std::string(helperCheckedAtKey), secondsSince1970());
}

void writeHelperAnswer(const std::string &question, bool trusted, double checkedAt) {
    auto group = groupSuite();
    if (!group)
        return;
    // Stored as one object under one key, so the verdict stays with its question and time.
    // checkedAt must not lie before the moment the question was asked, or trustFromAnswer passes
    // the answer over.
    group->set(std::string(helperAnswerKey),
               json{{"question", question}, {"trusted", trusted}, {"checkedAt", checkedAt}});
}

} // namespace velloc::QuickLookClose
