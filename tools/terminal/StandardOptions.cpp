/*
 * Recognizes the options shared by the programs, builds their help text and prints the answer. A
 * caller passes an argument to the recognizer first, then hands the option found, with its help
 * and version, to the answering function, whose result is the exit status.
 */
#include "tools/terminal/StandardOptions.h"

#include <cstdio>

namespace velloc {

std::optional<StandardOption> standardOption(std::string_view argument) {
    if (argument == "--help" || argument == "-h")
        return StandardOption::help;
    if (argument == "--version")
        return StandardOption::version;
    return std::nullopt;
}

std::string helpText(std::string_view usage, std::string_view program) {
    constexpr std::string_view lead = "usage: ";
    const std::string indent(lead.size(), ' ');
    std::string text(usage);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    // After the last usage line (the first, or one indented under it), before
    // any notes that follow them.
    std::size_t at = 0;
    for (std::size_t line = 0; line < text.size();) {
        // The newline ensured above means find always succeeds here, so end moves past each line.
        const std::size_t end = text.find('\n', line) + 1;
        const std::string_view shown(text.data() + line, end - line);
        if (shown.starts_with(lead) || shown.starts_with(indent))
            at = end;
        line = end;
    }
    // With "usage: x FILE" and a note below it, this line lands between them, indented by seven
    // spaces; empty usage puts it at the start.
    text.insert(at, indent + std::string(program) + " --help | --version\n");
    return text;
}

int answerStandardOption(StandardOption option, std::string_view help, std::string_view program,
                         std::string_view version) {
    std::string text;
    if (option == StandardOption::help)
        text = help;
    else
        text = std::string(program) + " " + std::string(version) + "\n";
    // fwrite may only fill the buffer, so the flush is needed to notice a failed write.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace velloc
