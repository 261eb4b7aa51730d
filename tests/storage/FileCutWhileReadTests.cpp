// A file that another program shortens while it is read (a copy still in
// progress): the mapped bytes past the new end read as zeros instead of
// ending the process, and the reader learns that the file shrank.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/cfb/FileBytes.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/AafWriter.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// The parser fixture of that many clips.
ParserFixture fixtureOf(int clips) {
    ParserFixture fixture;
    fixture.clips = clips;
    return fixture;
}

void cut(const TempAafFile &file, std::uintmax_t size) {
    ASSERT_EQ(::truncate(file.path().c_str(), static_cast<off_t>(size)), 0);
}

// What a process did before guarding a mapping with SIGBUS: left the
// default action, ignored it, or installed a handler of its own.
enum class Before { byDefault, ignored, ownHandler };
enum class Sent { kill, queuedWithMappedAddress };

volatile sig_atomic_t ownHandlerCalls = 0;
void ownHandler(int, siginfo_t *, void *) {
    ownHandlerCalls = ownHandlerCalls + 1;
}

// In a death test's own process: a 64 KiB file in memory, mapped through
// FileBytes (which installs the guard's handler), then a SIGBUS sent to the
// process as another process of the same user can. Exits 0 when what
// follows shows the mapping was never taken for cut (its bytes are the
// file's and it does not say it shrank) and the guard stays (the file, cut
// then, reads zeros past its new end); with the default action the signal
// should have ended the process before.
[[noreturn]] void sendBusErrorWhileMapped(Before before, Sent sent) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (before == Before::ownHandler) {
        action.sa_sigaction = ownHandler;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = before == Before::ignored ? SIG_IGN : SIG_DFL; // whatever a sanitizer installed
    }
    ::sigaction(SIGBUS, &action, nullptr);
    constexpr std::size_t size = 64 * 1024;
    const Bytes original = patternBytes(size, 1);
    const int fd = ::memfd_create("guarded", 0);
    if (fd < 0 || ::write(fd, original.data(), size) != static_cast<ssize_t>(size))
        ::_exit(3);
    auto bytes = FileBytes::open("/proc/self/fd/" + std::to_string(fd), FileBytes::Access::map);
    if (!bytes->mapped())
        ::_exit(3);
    if (sent == Sent::kill) {
        ::kill(::getpid(), SIGBUS);
    } else {
        siginfo_t info{};
        info.si_signo = SIGBUS;
        info.si_code = SI_QUEUE;
        info.si_addr = const_cast<std::uint8_t *>(bytes->mapped() + 8192);
        ::syscall(SYS_rt_sigqueueinfo, ::getpid(), SIGBUS, &info);
    }
    Bytes read(size);
    bytes->copy(0, size, read.data());
    if (read != original || bytes->shrankWhileRead())
        ::_exit(1);
    if (before == Before::ownHandler && ownHandlerCalls != 1)
        ::_exit(2);
    if (before == Before::byDefault)
        ::_exit(0); // the signal should have ended the process
    if (::ftruncate(fd, 5000) != 0)
        ::_exit(3);
    bytes->copy(0, size, read.data());
    ::_exit(read[size - 1] == 0 && bytes->shrankWhileRead() ? 0 : 4);
}

} // namespace

// The bytes of a mapped file and of one read with pread, cut to 5000 bytes
// after opening: the bytes left read as they were, the rest as zeros, and the
// file says it shrank. A file read whole before it was cut still says so;
// a file left alone does not.
TEST(FileCutWhileRead, BytesPastTheNewEndReadAsZeros) {
    constexpr std::size_t size = 64 * 1024, kept = 5000;
    const Bytes original = patternBytes(size, 1);
    for (const FileBytes::Access access : {FileBytes::Access::map, FileBytes::Access::pread}) {
        SCOPED_TRACE(access == FileBytes::Access::map ? "mapped" : "pread");
        TempAafFile file(original);
        auto bytes = FileBytes::open(file.path(), access);
        EXPECT_FALSE(bytes->shrankWhileRead());
        cut(file, kept);
        Bytes read(size);
        bytes->copy(0, size, read.data());
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + kept, original.begin()));
        EXPECT_TRUE(std::all_of(read.begin() + 8192, read.end(), [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(bytes->u32At(size - 4), 0u);
        EXPECT_TRUE(bytes->shrankWhileRead());
    }
    TempAafFile untouched(original);
    auto whole = FileBytes::open(untouched.path(), FileBytes::Access::map);
    EXPECT_EQ(whole->all()[size - 1], original[size - 1]);
    EXPECT_FALSE(whole->shrankWhileRead());
    cut(untouched, kept); // nothing more is read: only the file's size tells
    EXPECT_TRUE(whole->shrankWhileRead());
}

// A document opened, then cut to its first sectors before the walk reads
// it: the walk ends (on the calling thread and on another one, as the
// window reads), and its diagnostics say the file shrank.
TEST(FileCutWhileRead, WalkOfADocumentCutAfterOpening) {
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "this thread");
        TempAafFile file(parserFixtureBytes(fixtureOf(300)));
        auto sink = std::make_shared<DiagnosticsSink>();
        auto document = AAFDocument::open(file.string(), sink);
        cut(file, 4096);
        AnyDict tree;
        if (otherThread)
            std::thread([&] { tree = buildWalkerDictionary(*document); }).join();
        else
            tree = buildWalkerDictionary(*document);
        EXPECT_EQ(sink->countForCode("file.shrank_while_read"), 1);
        const AnyValue *diagnostics = tree.find("_diagnostics");
        ASSERT_TRUE(diagnostics && diagnostics->asList());
        EXPECT_TRUE(
            std::any_of(diagnostics->asList()->begin(), diagnostics->asList()->end(), [](const AnyValue &d) {
                const AnyValue *code = d.asDict() ? d.asDict()->find("code") : nullptr;
                return code && code->asText() && *code->asText() == "file.shrank_while_read";
            }));
    }
}

// Only a fault the system raised for a read of a guarded mapping is a cut
// file. A SIGBUS another process sends, or queues naming an address inside
// the mapping, does what it would do without the guard: it ends a process
// that left the default action (by the signal itself), is ignored by one
// that ignores it (and the guard stays for a file really cut later), and
// reaches a handler installed before; the mapping is never taken for cut.
TEST(FileCutWhileRead, SignalsFromOtherProcessesAreNotCutFiles) {
    // Each case in a process of its own, started afresh, so that the guard's
    // handler is installed over what the case set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *what;
        Before before;
        Sent sent;
        bool endsBySignal;
    };
    const Case cases[] = {
        {"kill, default action", Before::byDefault, Sent::kill, true},
        {"queued with a mapped address, default action", Before::byDefault, Sent::queuedWithMappedAddress,
         true},
        {"kill, ignored", Before::ignored, Sent::kill, false},
        {"queued with a mapped address, ignored", Before::ignored, Sent::queuedWithMappedAddress, false},
        {"queued with a mapped address, handler installed before", Before::ownHandler,
         Sent::queuedWithMappedAddress, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.endsBySignal)
            EXPECT_EXIT(sendBusErrorWhileMapped(c.before, c.sent), testing::KilledBySignal(SIGBUS), "");
        else
            EXPECT_EXIT(sendBusErrorWhileMapped(c.before, c.sent), testing::ExitedWithCode(0), "");
    }
}
