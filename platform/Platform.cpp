#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velloc::platform {

void ThreadBackgroundWork::run(std::function<void()> work) {
    joinEnded();
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        ++state_->running;
    }
    // A finished thread is joined at the next piece of work or when this
    // object goes, so at most the threads that ended since are kept.
    std::thread thread([state = state_, work = std::move(work)]() mutable {
        work();
        // What the work holds goes before the count says it is done, so
        // nothing of it outlives the wait below.
        work = nullptr;
        std::lock_guard<std::mutex> guard(state->lock);
        state->ending.push_back(std::this_thread::get_id());
        if (--state->running == 0)
            state->idle.notify_all();
    });
    std::lock_guard<std::mutex> guard(threadsLock_);
    threads_.push_back(std::move(thread));
}

void ThreadBackgroundWork::joinEnded() {
    std::vector<std::thread::id> ending;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        ending.swap(state_->ending);
    }
    if (ending.empty())
        return;
    std::lock_guard<std::mutex> guard(threadsLock_);
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (std::find(ending.begin(), ending.end(), it->get_id()) != ending.end()) {
            it->join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

ThreadBackgroundWork::~ThreadBackgroundWork() {
    {
        // Work may hand on more work while it runs; once none runs, none comes.
        std::unique_lock<std::mutex> guard(state_->lock);
        state_->idle.wait(guard, [this] { return state_->running == 0; });
    }
    std::lock_guard<std::mutex> guard(threadsLock_);
    for (std::thread &thread : threads_)
        thread.join();
}

std::size_t ThreadBackgroundWork::runningCount() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->running;
}

namespace {

// The locale name the environment gives for paper, as setlocale would read it.
std::string environmentPaperLocale() {
    for (const char *name : {"LC_ALL", "LC_PAPER", "LANG"})
        if (const char *value = ::getenv(name); value && *value)
            return value;
    return "C";
}

// A locale name "ll_CC..." or "lll_CC..." whose country prints on letter
// paper; the language holds no "_", "." or "@", and nothing after the country
// breaks the line.
bool isLetterPaperLocaleName(std::string_view name) {
    static constexpr std::array<std::string_view, 14> letterCountries{
        "BZ", "CA", "CL", "CO", "CR", "GT", "MX", "NI", "PA", "PH", "PR", "SV", "US", "VE"};
    const std::size_t underscore = name.find_first_of("_.@");
    if (underscore == std::string_view::npos || underscore < 2 || underscore > 3 || name[underscore] != '_')
        return false;
    const std::string_view country = name.substr(underscore + 1, 2);
    if (name.find_first_of("\r\n", underscore) != std::string_view::npos)
        return false;
    return std::find(letterCountries.begin(), letterCountries.end(), country) != letterCountries.end();
}

} // namespace

PaperSize localeDefaultPaperSize(const std::string &localeName) {
    const std::string name = localeName.empty() ? environmentPaperLocale() : localeName;
    if (locale_t locale = ::newlocale(LC_PAPER_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
        // The sizes are whole millimetres, handed back in the pointer's bits.
        const auto width = reinterpret_cast<std::intptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, locale));
        const auto height = reinterpret_cast<std::intptr_t>(::nl_langinfo_l(_NL_PAPER_HEIGHT, locale));
        ::freelocale(locale);
        if (width == 210 && height == 297)
            return PaperSize::a4();
        if (width == 216 && height == 279)
            return PaperSize::letter();
    }
    return isLetterPaperLocaleName(name) ? PaperSize::letter() : PaperSize::a4();
}

namespace {

// The prefix a program in `folder` was installed into, when `folder` is the
// prefix followed by `programs` (a folder of the installed layout, relative to
// the prefix, or absolute when the build placed it outside any prefix).
std::optional<std::filesystem::path> installPrefix(const std::filesystem::path &folder,
                                                   const std::filesystem::path &programs) {
    if (programs.is_absolute())
        return folder == programs.lexically_normal() ? std::optional(std::filesystem::path("/"))
                                                     : std::nullopt;
    std::filesystem::path prefix = folder;
    std::vector<std::filesystem::path> steps(programs.begin(), programs.end());
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (prefix.filename() != *step || !prefix.has_relative_path())
            return std::nullopt;
        prefix = prefix.parent_path();
    }
    return prefix;
}

std::filesystem::path runningProgramFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path(error) : executable.parent_path()).lexically_normal();
}

} // namespace

std::optional<InstalledLayout> installedLayout() {
    const std::filesystem::path folder = runningProgramFolder();
    // The installed programs live in two folders of the layout: the commands
    // and the application's own folder.
    for (const char *programs : {VELLOC_INSTALL_BINDIR, VELLOC_INSTALL_APPDIR}) {
        if (const auto prefix = installPrefix(folder, programs))
            return InstalledLayout{*prefix / VELLOC_INSTALL_APPDIR, *prefix / VELLOC_INSTALL_DATADIR};
    }
    return std::nullopt;
}

std::filesystem::path FolderResources::ofRunningProgram() {
    const std::filesystem::path folder = runningProgramFolder();
    std::error_code error;
    if (std::filesystem::is_directory(folder / "WebUI", error))
        return folder;
    if (const auto installed = installedLayout())
        return installed->data;
    return folder;
}

std::optional<std::filesystem::path> FolderResources::resource(const std::string &relativePath) const {
    const std::filesystem::path path = root_ / relativePath;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace velloc::platform
