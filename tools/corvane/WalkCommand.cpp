// corvane walk FILE: runs the composition walk over the file and prints the
// walk result dictionary as JSON with sorted keys.
#include "tools/corvane/Commands.h"

#include "Corvane/parser/front/DetachedThread.h"
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/model/AAFDocument.h"

#include <cstdio>
#include <exception>
#include <future>
#include <iostream>
#include <string>

namespace {

struct WalkOutcome {
    std::string json;
    std::string error;
};

WalkOutcome walkFile(const std::string &path) {
    WalkOutcome outcome;
    try {
        auto document = corvane::AAFDocument::open(path, std::make_shared<corvane::DiagnosticsSink>());
        auto tree = corvane::buildWalkerDictionary(*document);
        outcome.json = corvane::AnyValue::dict(std::move(tree)).toJSON(2);
    } catch (const std::exception &error) {
        outcome.error = corvane::errorDescription(error);
    }
    return outcome;
}

constexpr const char *kSummary = "run the composition walk and print its result as JSON";

corvane::tool::Registration reg("walk", "FILE", kSummary, [](int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvane walk FILE\n");
        return 2;
    }
    const std::string path = argv[0];
    // The walk descends through nested compositions; it runs on a thread with
    // a large stack, as the parser front runs it.
    std::promise<WalkOutcome> promise;
    auto future = promise.get_future();
    if (!corvane::startDetachedThread([&promise, path] { promise.set_value(walkFile(path)); })) {
        std::fprintf(stderr, "corvane walk: could not start the walk thread\n");
        return 1;
    }
    WalkOutcome outcome = future.get();
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "corvane walk: %s\n", outcome.error.c_str());
        return 1;
    }
    std::cout << outcome.json << "\n";
    return 0;
});

} // namespace
