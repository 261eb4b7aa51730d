#pragma once
// The exchange by which the application learns whether the helper may use the
// accessibility interface: request files that the application writes into the
// shared group folder, and the helper's answers and trust kept in the shared
// defaults. Every file is checked for owner, mode and type before it is read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::QuickLookClose {

enum class HelperRequest { status = 0, prompt = 1 };

inline constexpr std::string_view requestFolderName = "quicklook-close-requests";
inline constexpr std::string_view helperTrustedKey = "quickLookAutoClose.helperTrusted";
inline constexpr std::string_view helperCheckedAtKey = "quickLookAutoClose.helperCheckedAt";
inline constexpr std::string_view helperAnswerKey = "quickLookAutoClose.helperAnswer";
// The largest request file that is read; larger ones are dropped.
inline constexpr std::size_t largestRequestFile = 4096;
// How old a request may be, in seconds, and still be answered.
inline constexpr double requestLifetime = 60.0;

std::string_view requestKindText(HelperRequest kind);
std::optional<HelperRequest> requestKindFromText(std::string_view text);

struct TrustAnswer {
    std::string question;
    bool trusted = false;
    double checkedAt = 0; // seconds since 1970
    bool operator==(const TrustAnswer &) const = default;
};

struct CachedTrust {
    bool trusted = false;
    double checkedAt = 0;
};

struct AskedQuestion {
    std::string text;
    double askedAt = 0;
};

struct RequestFile {
    HelperRequest kind = HelperRequest::status;
    double writtenAt = 0;
    std::int32_t requester = 0;
    std::string question;
};

struct PendingRequest {
    HelperRequest kind = HelperRequest::status;
    std::int32_t requester = 0;
    std::string question;
    bool operator==(const PendingRequest &) const = default;
};

// The shared group folder: "velloc/groups/<group>" in the user's
// configuration folder; none when no such folder is known.
std::optional<std::filesystem::path> groupContainerFolder();
// `folder` when given, else the request folder in the group folder.
std::optional<std::filesystem::path> requestsDirectory(const std::optional<std::filesystem::path> &folder);
// "quicklook-close-request-<kind>-<pid>.plist".
std::string requestFileName(HelperRequest kind, std::int32_t pid);

// The application's side. Writes a request of this process atomically
// (mode 0600, the folder made 0700 when missing); false when nothing could
// be written.
bool writeRequest(HelperRequest kind, const std::string &question, double writtenAt,
                  const std::optional<std::filesystem::path> &folder = std::nullopt);
// Deletes the prompt request of `pid`; a missing file or folder is no error.
void removePromptRequest(const std::optional<std::filesystem::path> &folder, std::int32_t pid);
std::optional<CachedTrust> cachedHelperTrust();
std::optional<TrustAnswer> readHelperAnswer();
// True or false when decided, none while undecided.
std::optional<bool> trustFromAnswer(std::optional<bool> fallback, const std::optional<TrustAnswer> &answer,
                                    const std::optional<AskedQuestion> &asked);

// The helper's side.
// One request file: opened without following links, a regular file of this
// user that no one else may write, at most 4096 bytes, one read, a JSON
// object with a known "kind", a numeric "writtenAt", an integer "requester"
// from 1 to 2147483647 and a "question" of 1 to 64 characters.
std::optional<RequestFile> readRequestFile(const std::filesystem::path &file);
// Renames the file within its folder to ".taken-<own pid>-<UUID>" so that
// only this reader reads it; none when the rename fails.
std::optional<std::filesystem::path> claimRequestFile(const std::filesystem::path &file);
// The requests of `kind` in `folder`, in directory order: at most 32 files
// out of at most 32768 entries; empty when the folder cannot be opened or is
// not a folder of this user closed to others' writes.
std::vector<std::filesystem::path> listRequestFiles(HelperRequest kind, const std::filesystem::path &folder);

using RequestAcceptance = std::function<bool(HelperRequest kind, std::int32_t pid)>;
// True when `pid` is the genuine application; otherwise logs the drop.
bool acceptRequestFromPID(HelperRequest kind, std::int32_t pid);
// Claims and deletes every listed request (prompts first, then statuses) and
// gives the first one that is well formed, fresh (at most 60 s old; a time in
// the future is stale), named after its own kind and requester, and accepted.
std::optional<PendingRequest> takePendingRequest(const std::optional<std::filesystem::path> &folder,
                                                 double now,
                                                 const RequestAcceptance &accept = acceptRequestFromPID);
void storeHelperTrust(bool trusted);
void writeHelperAnswer(const std::string &question, bool trusted, double checkedAt);

// Seconds since 1970 now.
double secondsSince1970();

} // namespace velloc::QuickLookClose
