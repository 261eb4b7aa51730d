/*
 * Checks the life of a request file, from writing and listing through claiming and reading to
 * deletion, and then the stored answer that comes back. Most tests put hand-made JSON into a
 * private temporary folder and pass that folder and a fixed time to the functions, so the age,
 * name, mode and content of a file can each be varied alone. Requests are taken through a callback
 * that may still refuse the requester. The later tests use the default locations under a scoped
 * configuration home, and the last one compares answers with questions without touching any file.
 */
#include "CloseTestSupport.h"
#include "platform/DefaultsStore.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/TrustRequests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace velloc::QuickLookClose;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Handed over as the current time, so that age limits can be tested to the second without waiting.
constexpr double now = 1'800'000'000.0;

// The order of the members matters: folder is initialised from home.folder(), so home has to be
// declared first.
struct RequestFolder {
    velloc::test::ScopedConfigHome home;
    fs::path folder = home.folder() / "requests";
    // The mode is set by chmod because create_directory leaves it to the umask, and a folder that
    // others can write to is not listed at all.
    RequestFolder() {
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
    }

    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // closed before the mode changes or a reader opens the file. An existing file of that name is
    // overwritten. The mode needs chmod, since a umask of 022 would turn 0620 into 0600.
    fs::path write(const std::string &name, const std::string &text, mode_t mode = 0600) {
        const fs::path file = folder / name;
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }
    // Without a name the file gets the one that matches its body: kind "status" and requester 4242
    // give quicklook-close-request-status-4242.plist. Passing a name lets a test make the name and
    // the body disagree.
    fs::path writeRequest(const std::string &kind, std::int64_t requester, double writtenAt,
                          const std::string &question, std::optional<std::string> name = std::nullopt) {
        // The body is JSON although the file name ends in .plist.
        json body = {
            {"kind", kind}, {"writtenAt", writtenAt}, {"requester", requester}, {"question", question}};
        return write(
            name.value_or("quicklook-close-request-" + kind + "-" + std::to_string(requester) + ".plist"),
            body.dump());
    }
    // Hidden names are counted too, so a claimed file left behind under its .taken- name would
    // show up here.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

// With this callback a refusal can only come from the file or its folder, not from the requester
// check.
const RequestAcceptance acceptAll = [](HelperRequest, std::int32_t) { return true; };

} // namespace

TEST(TrustRequests, NamesAndKinds) {
    EXPECT_EQ(requestFileName(HelperRequest::status, 4242), "quicklook-close-request-status-4242.plist");
    EXPECT_EQ(requestFileName(HelperRequest::prompt, 7), "quicklook-close-request-prompt-7.plist");
    EXPECT_EQ(requestKindFromText("prompt"), HelperRequest::prompt);
    // Kinds are matched by exact case, and unknown text gives no value instead of a default kind.
    EXPECT_EQ(requestKindFromText("Status"), std::nullopt);
}

TEST(TrustRequests, ReadRequestFileTable) {
    RequestFolder f;
    const std::string q64(64, 'q'), q65(65, 'q');
    // 64 characters that take 128 bytes: the row built from this passes only if the question limit
    // counts characters and not bytes.
    std::string e64;
    for (int i = 0; i < 64; ++i)
        e64 += "\xC3\xA9"; // U+00E9
    struct Row {
        const char *what;
        std::string text;
        bool readable;
    };
    // The first row must stay the well-formed one, as its fields are checked after the loop. The
    // requester has to be a whole number from 1 to 2147483647, the largest 32-bit signed value, so
    // 2147483648 is refused and not wrapped to a negative pid.
    const Row rows[] = {
        {"well formed", R"({"kind":"status","writtenAt":1.5,"requester":12,"question":"a"})", true},
        {"64 characters", R"({"kind":"prompt","writtenAt":1.5,"requester":12,"question":")" + q64 + "\"}",
         true},
        {"64 characters of two bytes each",
         R"({"kind":"prompt","writtenAt":1.5,"requester":12,"question":")" + e64 + "\"}", true},
        {"65 characters", R"({"kind":"prompt","writtenAt":1.5,"requester":12,"question":")" + q65 + "\"}",
         false},
        {"empty question", R"({"kind":"status","writtenAt":1.5,"requester":12,"question":""})", false},
        {"no question", R"({"kind":"status","writtenAt":1.5,"requester":12})", false},
        {"other kind", R"({"kind":"other","writtenAt":1.5,"requester":12,"question":"a"})", false},
        {"text time", R"({"kind":"status","writtenAt":"1.5","requester":12,"question":"a"})", false},
        {"requester 0", R"({"kind":"status","writtenAt":1.5,"requester":0,"question":"a"})", false},
        {"requester too large", R"({"kind":"status","writtenAt":1.5,"requester":2147483648,"question":"a"})",
         false},
        {"largest requester", R"({"kind":"status","writtenAt":1.5,"requester":2147483647,"question":"a"})",
         true},
        {"real requester", R"({"kind":"status","writtenAt":1.5,"requester":12.5,"question":"a"})", false},
        {"nested deeper than a request",
         R"({"kind":"status","writtenAt":1.5,"requester":12,"question":"a","more":[[1]]})", false},
        {"not an object", R"(["status"])", false},
        {"not JSON", "kind=status", false},
        {"empty", "", false},
    };
    for (const Row &row : rows) {
        // The same name is reused, so each row replaces the text of the row before it.
        auto file = f.write("r", row.text);
        EXPECT_EQ(readRequestFile(file).has_value(), row.readable) << row.what;
    }
    auto request = readRequestFile(f.write("r", rows[0].text));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, HelperRequest::status);
    EXPECT_EQ(request->writtenAt, 1.5);
    EXPECT_EQ(request->requester, 12);
    EXPECT_EQ(request->question, "a");
}

// The body is the same good request throughout, so size, file type or mode alone decides each
// result. JSON allows trailing spaces, which is why padding changes the size but not the meaning.
TEST(TrustRequests, ReadRequestFileChecksSizeTypeOwnerAndMode) {
    RequestFolder f;
    const std::string body = R"({"kind":"status","writtenAt":1.5,"requester":12,"question":"a"})";
    // Padded with spaces to exactly 4096 and 4097 bytes.
    EXPECT_TRUE(readRequestFile(f.write("at-limit", body + std::string(4096 - body.size(), ' '))));
    EXPECT_FALSE(readRequestFile(f.write("over-limit", body + std::string(4097 - body.size(), ' '))));
    // A link is never followed, even to a good request.
    const fs::path good = f.write("good", body);
    fs::create_symlink(good, f.folder / "link");
    EXPECT_FALSE(readRequestFile(f.folder / "link"));
    // Others able to write the file could have forged it.
    EXPECT_FALSE(readRequestFile(f.write("group-writable", body, 0620)));
    EXPECT_FALSE(readRequestFile(f.write("world-writable", body, 0602)));
    // Only write access for others rules a file out; read access does not.
    EXPECT_TRUE(readRequestFile(f.write("readable-by-all", body, 0644)));
    // A directory and a missing path give an empty result, not an exception.
    fs::create_directory(f.folder / "dir");
    EXPECT_FALSE(readRequestFile(f.folder / "dir"));
    EXPECT_FALSE(readRequestFile(f.folder / "missing"));
}

TEST(TrustRequests, TakePendingRequestAcceptsOnlyFreshMatchingRequests) {
    const std::int32_t pid = 4242;
    struct Row {
        const char *what;
        std::string kind;
        double writtenAt;
        std::optional<std::string> name;
        bool accepted;
    };
    // A request may be 0 to 60 seconds old, both ends included: now - 60 passes, now - 61 and now
    // + 5 do not. The last two rows are fresh, but their body disagrees with the kind or pid in
    // the file name.
    const Row rows[] = {
        {"fresh", "status", now - 1, std::nullopt, true},
        {"60 s old", "status", now - 60, std::nullopt, true},
        {"61 s old", "status", now - 61, std::nullopt, false},
        {"stamped in the future", "status", now + 5, std::nullopt, false},
        {"name carries another pid", "status", now, "quicklook-close-request-status-4243.plist", false},
        {"kind differs from its name", "prompt", now, "quicklook-close-request-status-4242.plist", false},
    };
    for (const Row &row : rows) {
        // A new folder for each row, so the count of zero below speaks for this row's file alone.
        RequestFolder f;
        f.writeRequest(row.kind, pid, row.writtenAt, "Q", row.name);
        auto taken = takePendingRequest(f.folder, now, acceptAll);
        EXPECT_EQ(taken.has_value(), row.accepted) << row.what;
        EXPECT_EQ(f.entries(), 0u) << row.what << ": every claimed file is deleted";
    }
}

TEST(TrustRequests, PromptsComeFirstAndEveryOtherRequestIsConsumed) {
    RequestFolder f;
    f.writeRequest("prompt", 100, now, "first");
    f.writeRequest("prompt", 101, now, "second");
    f.writeRequest("status", 102, now, "third");
    f.write("unrelated.txt", "keep");
    auto taken = takePendingRequest(f.folder, now, acceptAll);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, HelperRequest::prompt);
    // Both prompts carry the same time, and the test leaves open which of them is taken.
    EXPECT_TRUE(taken->question == "first" || taken->question == "second");
    EXPECT_EQ(f.entries(), 1u);
    EXPECT_TRUE(fs::exists(f.folder / "unrelated.txt"));
    // Nothing is left to take, because the first call also consumed the other prompt and the
    // status request.
    EXPECT_FALSE(takePendingRequest(f.folder, now, acceptAll));
}

TEST(TrustRequests, LinksAndRefusedRequestersAreDeletedUnanswered) {
    RequestFolder f;
    // The target lies outside the request folder, so its survival can be told apart from the
    // removal of the link.
    const fs::path target = f.home.folder() / "target";
    std::ofstream(target)
        << json{{"kind", "status"}, {"writtenAt", now}, {"requester", 5}, {"question", "q"}}.dump();
    // The link's name agrees with the kind and requester in its target, so a mismatch between name
    // and body cannot explain the refusal.
    fs::create_symlink(target, f.folder / "quicklook-close-request-status-5.plist");
    EXPECT_FALSE(takePendingRequest(f.folder, now, acceptAll));
    EXPECT_EQ(f.entries(), 0u);
    EXPECT_TRUE(fs::exists(target)); // the link went, not its target

    std::vector<std::int32_t> asked;
    f.writeRequest("status", 77, now, "q");
    EXPECT_FALSE(takePendingRequest(f.folder, now, [&](HelperRequest, std::int32_t pid) {
        asked.push_back(pid);
        return false;
    }));
    // The callback ran exactly once, with the requester's pid, and its refusal still costs the
    // request its file.
    EXPECT_EQ(asked, std::vector<std::int32_t>{77});
    EXPECT_EQ(f.entries(), 0u);
}

// The request file stays untouched while only the folder's mode changes from 0777 to 0700, so the
// difference between the two listings comes from that mode.
TEST(TrustRequests, FolderOpenToOthersIsNotListed) {
    RequestFolder f;
    f.writeRequest("status", 9, now, "q");
    ::chmod(f.folder.c_str(), 0777);
    EXPECT_TRUE(listRequestFiles(HelperRequest::status, f.folder).empty());
    ::chmod(f.folder.c_str(), 0700);
    EXPECT_EQ(listRequestFiles(HelperRequest::status, f.folder).size(), 1u);
    EXPECT_TRUE(listRequestFiles(HelperRequest::prompt, f.folder).empty());
}

TEST(TrustRequests, ListingKeepsAtMostThirtyTwo) {
    RequestFolder f;
    for (int pid = 1; pid <= 40; ++pid)
        f.writeRequest("status", pid, now, "q");
    EXPECT_EQ(listRequestFiles(HelperRequest::status, f.folder).size(), 32u);
}

TEST(TrustRequests, TwoHelpersClaimingTogetherAnswerOneRequestOnce) {
    // Both helpers see the same listing; only one rename of a file succeeds.
    RequestFolder f;
    const fs::path file = f.writeRequest("status", 31, now, "q");
    // These two calls stand for two helpers holding the same path. The first claim renames the
    // file, so the second finds nothing under the old name.
    auto first = claimRequestFile(file);
    auto second = claimRequestFile(file);
    ASSERT_TRUE(first);
    EXPECT_FALSE(second);
    // The new name carries the claimer's pid, and the file stays in its folder, which keeps the
    // rename within one file system.
    EXPECT_TRUE(first->filename().string().starts_with(".taken-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(first->parent_path(), f.folder);

    // Two processes racing over the same folder: exactly one answers.
    f.writeRequest("status", 32, now, "race");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips destructors and exit handlers. Returning
    // normally would destroy the parent's fixture a second time and run the remaining tests twice.
    if (child == 0) {
        const char found = takePendingRequest(f.folder, now, acceptAll) ? '1' : '0';
        (void)!::write(pipeFds[1], &found, 1);
        ::_exit(0);
    }
    const bool parentFound = takePendingRequest(f.folder, now, acceptAll).has_value();
    char childFound = '?';
    // Blocks until the child has reported, so neither side's result is read early.
    ASSERT_EQ(::read(pipeFds[0], &childFound, 1), 1);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // A sum of 2 would mean the request was answered twice, and 0 that it was lost.
    EXPECT_EQ(int(parentFound) + int(childFound == '1'), 1);
}

TEST(TrustRequests, WriteAndRemoveRequestsOfThisProcess) {
    velloc::test::ScopedConfigHome home;
    ASSERT_TRUE(writeRequest(HelperRequest::prompt, "Q-1", now));
    // No folder is given, so the default one is used; writeRequest has just created it, and the
    // mode check below expects it closed to others.
    auto folder = requestsDirectory(std::nullopt);
    ASSERT_TRUE(folder);
    const fs::path file = *folder / requestFileName(HelperRequest::prompt, ::getpid());
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto request = readRequestFile(file);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->requester, ::getpid());
    EXPECT_EQ(request->question, "Q-1");
    // One second after the writing time, well inside the 60 second window. Taking the request also
    // frees the file name for the second write.
    auto taken = takePendingRequest(std::nullopt, now + 1, acceptAll);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (PendingRequest{HelperRequest::prompt, ::getpid(), "Q-1"}));

    ASSERT_TRUE(writeRequest(HelperRequest::prompt, "Q-2", now));
    removePromptRequest(std::nullopt, ::getpid());
    EXPECT_FALSE(fs::exists(file));
    removePromptRequest(std::nullopt, ::getpid()); // missing is no error
}

TEST(TrustAnswers, StoredTrustAndAnswers) {
    velloc::test::ScopedConfigHome home;
    EXPECT_FALSE(cachedHelperTrust());
    EXPECT_FALSE(readHelperAnswer());
    storeHelperTrust(true);
    auto cached = cachedHelperTrust();
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->trusted);
    // storeHelperTrust takes no time argument, so only a positive time can be expected here.
    EXPECT_GT(cached->checkedAt, 0);
    writeHelperAnswer("Q", false, 1234.5);
    EXPECT_EQ(readHelperAnswer(), (TrustAnswer{"Q", false, 1234.5}));

    auto group = velloc::DefaultsStore::open(std::string(applicationGroup));
    ASSERT_TRUE(group);
    // The text "yes" is not converted to a truth value: one field of the wrong type makes the
    // whole answer unreadable.
    group->set(std::string(helperAnswerKey), json{{"question", "Q"}, {"trusted", "yes"}, {"checkedAt", 1.0}});
    EXPECT_FALSE(readHelperAnswer());
    // A shared file that others may write is not believed.
    writeHelperAnswer("Q", true, 1.0);
    ::chmod(group->file().c_str(), 0666);
    EXPECT_FALSE(readHelperAnswer());
    // The trust stored earlier is lost as well, since it was readable before the mode became 0666.
    EXPECT_FALSE(cachedHelperTrust());
}

TEST(TrustAnswers, TrustFromAnswerTable) {
    const TrustAnswer answer{"Q", true, 100.0};
    struct Row {
        const char *what;
        std::optional<bool> fallback;
        std::optional<TrustAnswer> answer;
        std::optional<AskedQuestion> asked;
        std::optional<bool> result;
    };
    // The fallback counts only while nothing has been asked. After that an answer must match the
    // question and be no older than it: with an answer from 100.0, asking at 100.0 gives true,
    // while asking at 101.0 gives no value, not the fallback.
    const Row rows[] = {
        {"nothing asked keeps the fallback", false, answer, std::nullopt, false},
        {"nothing asked, no fallback", std::nullopt, answer, std::nullopt, std::nullopt},
        {"no answer yet", true, std::nullopt, AskedQuestion{"Q", 100.0}, std::nullopt},
        {"answer at the asked time", false, answer, AskedQuestion{"Q", 100.0}, true},
        {"answer one second before", false, answer, AskedQuestion{"Q", 101.0}, std::nullopt},
        {"answer to another question", false, answer, AskedQuestion{"R", 50.0}, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(trustFromAnswer(row.fallback, row.answer, row.asked), row.result) << row.what;
}
