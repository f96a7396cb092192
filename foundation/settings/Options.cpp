/*
 * Works out the program's boolean options, each from a list of inputs: command-line switches,
 * registry policy values read under the current-user or local-machine root in a chosen order, and
 * file existence. TOption::GetIsSet combines these inputs through each input's Kind bits, and
 * TKorvex3Options wires up the Accessibility, Portable and Scheduling options. A single instance
 * is created lazily under a mutex and discarded by startup and teardown. The portable-mode
 * functions accept a request for portable mode only when the program's folder is not the package
 * manager's or root's, judging that by path, by owner and through a dpkg-query lookup whose
 * results are cached.
 */
#include "foundation/settings/Options.h"

#include "foundation/logging/ExceptionReporterHook.h"
#include "foundation/program/CommandLineSwitches.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/PortableModeFiles.h"
#include "platform/AppPaths.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <utility>

namespace {

struct OptionReads;
using OptionReadHook = TExceptionReporterHook<OptionReads>;

bool fileExists(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0;
}

} // namespace

bool TOptionInputGroupPolicy::GetIsSet()
{
    // With current-user-first, an HKCU DWORD decides even if it is 0: for ExpectedValue true, a 0
    // there gives false and HKLM is never read.
    const platform::RegRoot first = SearchOrder == kSearchCurrentUserFirst ? platform::RegRoot::CurrentUser
                                                                           : platform::RegRoot::LocalMachine;
    const platform::RegRoot second = SearchOrder == kSearchCurrentUserFirst ? platform::RegRoot::LocalMachine
                                                                            : platform::RegRoot::CurrentUser;
    if (const auto held = ReadRoot(first))
        return *held;
    // DefaultValue is returned as it is, without being compared with ExpectedValue.
    return ReadRoot(second).value_or(DefaultValue);
}

std::optional<bool> TOptionInputGroupPolicy::ReadRoot(platform::RegRoot root) const
{
    try {
        const auto value = platform::Registry().readValue(root, KeyPath, ValueName);
        // A value of another type is treated as absent, so the search moves on to the next root
        // rather than failing.
        if (!value || value->type != platform::RegType::DWord)
            return std::nullopt;
        return (value->asDWord() != 0) == ExpectedValue;
    } catch (const std::exception& e) {
        const std::string context = fmt::format("TOptionInputGroupPolicy.GetIsSet({}{})", KeyPath, ValueName);
        OptionReadHook::Report(e, [&] { return context; });
        return std::nullopt;
    }
}

bool TOptionInputCommandLineParameter::GetIsSet()
{
    return Parameter != nullptr && Parameter->IsGiven;
}

TOptionInputFileExists::TOptionInputFileExists(std::string fileName) : FileName(std::move(fileName))
{
    Refresh();
}

void TOptionInputFileExists::Refresh()
{
    exists_ = fileExists(FileName);
}

bool TOption::GetIsSet()
{
    bool result = false;
    bool blocked = false;
    // Every input is evaluated without short-circuiting, so every registry read and switch check
    // runs on each call.
    for (const auto& input : inputs_) {
        const bool set = input->GetIsSet();
        // An input that is not set falls through to the required test: if its Kind has both bits,
        // being unset blocks the option, and one blocking input overrides any enabling one.
        if ((input->Kind & kOptionInputEnabling) != 0 && set)
            result = true;
        else if ((input->Kind & kOptionInputRequired) != 0 && !set)
            blocked = true;
    }
    return result && !blocked;
}

TOptionInputCommandLineParameter& TOption::AddCommandLineInput(std::string_view Name, std::string_view Description)
{
    auto input = std::make_unique<TOptionInputCommandLineParameter>();
    // The switch is registered in the basic parameter group when the input is added, and the input
    // keeps a pointer to it.
    input->Parameter = &BasicParameterGroup().AddParameter(Name, Description);
    auto& added = *input;
    AddInput(std::move(input));
    return added;
}

TOptionInputGroupPolicy& TOption::AddGroupPolicyInput(std::string_view KeyPath, std::string_view ValueName,
                                                      bool DefaultValue, bool ExpectedValue, std::uint32_t SearchOrder)
{
    auto input = std::make_unique<TOptionInputGroupPolicy>();
    input->KeyPath = KeyPath;
    input->ValueName = ValueName;
    input->DefaultValue = DefaultValue;
    input->ExpectedValue = ExpectedValue;
    input->SearchOrder = SearchOrder;
    auto& added = *input;
    AddInput(std::move(input));
    return added;
}

TOptionInputFileExists& TOption::AddFileExistsInput(std::string_view FileName)
{
    auto input = std::make_unique<TOptionInputFileExists>(std::string(FileName));
    auto& added = *input;
    AddInput(std::move(input));
    return added;
}

TCustomOptionInput& TOption::AddInput(std::unique_ptr<TCustomOptionInput> input)
{
    // Inputs are held through unique_ptr, so the references returned by the Add functions stay
    // valid as the vector grows.
    inputs_.push_back(std::move(input));
    return *inputs_.back();
}

TOption& TOptions::AddOption()
{
    options_.push_back(std::make_unique<TOption>());
    return *options_.back();
}

TKorvex3Options::TKorvex3Options()
{
    Accessibility = &AddOption();
    Accessibility->AddCommandLineInput("accessibility",
                                       "Makes interface easier to see and navigate for visually impaired users.");
    // Accessibility checks the user's value first, while Portable and Scheduling let the machine's
    // value decide first.
    Accessibility->AddGroupPolicyInput(kOptionsPolicyKeyPath, "EnableAccessibility", false, true,
                                       kSearchCurrentUserFirst);

    Portable = &AddOption();
    Portable->AddCommandLineInput("portable", "Program will not store settings on the system.");
    Portable->AddGroupPolicyInput(kOptionsPolicyKeyPath, "PortableEdition", false, true, kSearchLocalMachineFirst);
    Portable->AddFileExistsInput(PortableIniFileName());

    Scheduling = &AddOption();
    // Scheduling has no switch, and a missing policy value leaves it on.
    Scheduling->AddGroupPolicyInput(kOptionsPolicyKeyPath, "EnableScheduling", true, true, kSearchLocalMachineFirst);
}

namespace {

std::mutex& optionsLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<TKorvex3Options>& optionsInstance()
{
    static std::unique_ptr<TKorvex3Options> instance;
    return instance;
}

} // namespace

TKorvex3Options& Korvex3Options()
{
    std::lock_guard lock(optionsLock());
    // The instance is built on first use, so its constructor (and the file check in it) runs then.
    if (!optionsInstance())
        optionsInstance() = std::make_unique<TKorvex3Options>();
    return *optionsInstance();
}

void SetOptionsExceptionReporter(OptionsExceptionReporter reporter)
{
    OptionReadHook::Install(std::move(reporter));
}

void Korvex3OptionsStartup()
{
    // Discards any earlier instance, so the next Korvex3Options call builds it again and rechecks
    // the portable file.
    Korvex3OptionsTeardown();
}

void Korvex3OptionsTeardown()
{
    std::lock_guard lock(optionsLock());
    optionsInstance().reset();
}

bool IsPackageOwnedFolder(std::string_view folder)
{
    // Trailing slashes are dropped, except for "/" itself.
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    const auto within = [folder](std::string_view root) {
        // A match must end at a path boundary: "/usr" and "/usr/lib" match, "/usrlocal" does not.
        return folder == root || (folder.size() > root.size() && folder.substr(0, root.size()) == root &&
                                  folder[root.size()] == '/');
    };
    for (std::string_view root : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/var"})
        if (within(root))
            return true;
    return folder == "/";
}

namespace {

bool PortableModeAskedFor()
{
    TOption* option = Korvex3Options().Portable;
    return option != nullptr && option->GetIsSet();
}

// Whether a package installed FILENAME, as the package manager's own query tool says (its database
// is private to it). KORVEX_DPKG_ADMIN_DIR names another database folder, as --admindir does. A
// tool that cannot be started answers no: the program then stays portable where its folder allows.
bool ListedByPackageManager(const std::string& fileName)
{
    std::vector<std::string> arguments{"dpkg-query"};
    // The argument strings stay alive in arguments, so the pointers taken from them below remain
    // valid while the child is spawned.
    if (const std::string admin = platform::EnvironmentVariable("KORVEX_DPKG_ADMIN_DIR"); !admin.empty())
        arguments.push_back("--admindir=" + admin);
    // "--" stops option parsing, so a program path that begins with '-' is still read as a file
    // name.
    arguments.insert(arguments.end(), {"--search", "--", fileName});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    // The wait is repeated when a signal interrupts it; any other failure counts as not listed.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // Only a normal exit with status 0 counts as listed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the program's folder is one the user does not own: the package manager's, judged by what
// was installed, not by how the folder is laid out (a user's own unpacked tree looks the same): a
// system folder by its place, or a program file a package installed; or a folder of root's while
// the program runs for another user. Asked on every settings access, so the answer is kept per program file.
bool ProgramInPackageOrRootFolder()
{
    static std::mutex lock;
    static std::map<std::string, bool> known;
    const std::string programFile = platform::ProgramFileName();
    const std::string folder = platform::ProgramFolder();
    // The admin folder is part of the key, so changing KORVEX_DPKG_ADMIN_DIR produces a fresh
    // answer.
    const std::string key = programFile + '\n' + platform::EnvironmentVariable("KORVEX_DPKG_ADMIN_DIR");
    // The lock is held through the lookup, so concurrent first callers wait and the query runs
    // only once per key.
    std::lock_guard guard(lock);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    struct stat info {};
    // A folder owned by root counts only when the program is not itself running as root.
    const bool rootsFolder = ::geteuid() != 0 && ::stat(folder.c_str(), &info) == 0 && info.st_uid == 0;
    // Evaluation stops at the first true test, so dpkg-query runs only when the path and owner
    // checks both answer no.
    const bool owned = IsPackageOwnedFolder(folder) || rootsFolder || ListedByPackageManager(programFile);
    known.emplace(key, owned);
    return owned;
}

} // namespace

// PortableModeInForce and PortableModeRefusedInPackageOrRootFolder split a request for portable
// mode by the folder test, so at most one of them is true.
bool PortableModeInForce() { return PortableModeAskedFor() && !ProgramInPackageOrRootFolder(); }

bool PortableModeRefusedInPackageOrRootFolder()
{
    return PortableModeAskedFor() && ProgramInPackageOrRootFolder();
}

std::string PortableModeRefusedText(const std::string& programFolder)
{
    // Said on the settings page in the user's language; the start's line on the console comes
    // before any catalogue is loaded and stays English.
    static constexpr const char* kText =
        "Portable mode keeps its settings, log and style in the program's folder, and %s belongs to the installed "
        "package: nothing is stored, there or anywhere else, while the program runs this way. Copy the program to a "
        "folder of your own to keep settings portable, or start it without -portable (and without portable.ini "
        "beside it).";
    // The text is looked up under the catalogue key with the English text passed along, and
    // programFolder then fills in the %s.
    return FillPlaceholder(kText, Korvex3Translator().Translate("korvex3.settings.portable", kText), programFolder);
}
