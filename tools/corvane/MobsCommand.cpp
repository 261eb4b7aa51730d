// corvane mobs FILE: one line per mob of the content storage, in stored order:
// class name, MobID, name, usage code and slot count, separated by TABs.
// Texts from the file are escaped as velloc-report escapes what it echoes: a
// name's tab or line break would break the line's fields, and its escape
// sequences would reach the terminal.
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "tools/corvane/Commands.h"
#include "tools/terminal/ErrorText.h"

#include <cstdio>
#include <exception>
#include <string>

namespace corvane::tool {
namespace {

std::string mobLine(Mob &mob) {
    using velloc::escapedForTerminal;
    std::string line = escapedForTerminal(mob.className());
    line += '\t';
    if (auto id = mob.mobID())
        line += id->description();
    line += '\t';
    line += escapedForTerminal(mob.name().value_or(""));
    line += '\t';
    line += escapedForTerminal(mob.usageCode().value_or(""));
    line += '\t';
    line += std::to_string(mob.slots().size());
    line += '\n';
    return line;
}

constexpr const char *kSummary = "list the mobs: class, MobID, name, usage code and slot count";

Registration reg("mobs", "FILE", kSummary, [](int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvane mobs FILE\n");
        return 2;
    }
    std::shared_ptr<AAFDocument> document;
    try {
        document = AAFDocument::open(argv[0], std::make_shared<DiagnosticsSink>());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "corvane mobs: %s\n", errorDescription(error).c_str());
        return 1;
    }
    std::string out;
    auto root = objectAs<AAFRootObject>(document->object("/"));
    auto header = root ? root->header() : nullptr;
    auto content = header ? header->content() : nullptr;
    if (content)
        for (const auto &mob : content->mobs())
            out += mobLine(*mob);
    std::fwrite(out.data(), 1, out.size(), stdout);
    const int status = std::fflush(stdout) == 0 ? 0 : 1;
    return statusAfterRead("mobs", argv[0], document->compoundFile().recordIfShrank(), status);
});

} // namespace
} // namespace corvane::tool
