/*
 * Wraps the Quietlamp sibling library, loaded at run time. LoadFunctions resolves every entry of
 * the export table into functions_, and AreFunctionsLoaded checks that the required ones are
 * present. The public calls lock the object itself, then call an export through a cast pointer.
 * Before the immunizer list text is read, the database is handed to the library once, taken from a
 * replaceable source that defaults to a resource of the program. One process-wide instance is made
 * on the first QuietlampLibrary call, from a file found in the program folder or the installed
 * library folder; startup and teardown drop it.
 */
#include "shell/siblings/QuietlampLibrary.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "controls/ResourceProvider.h"
#include "foundation/logging/DebugLog.h"
#include "platform/AppPaths.h"
#include "shell/siblings/QuietlampLibraryExports.h"

namespace {

const TraceSender kSender{"Quietlamp.API", "TQuietlampLibrary"};

// Positions in kQuietlampExports. The static_asserts below stop compilation if the table no longer
// puts these names at these positions.
constexpr std::size_t kCheckExport = 1;
constexpr std::size_t kImmunizerListTextExport = 7;
constexpr std::size_t kSetDatabaseExport = 17;
static_assert(std::string_view(kQuietlampExports[kCheckExport].Name) == "QuietlampCheck");
static_assert(std::string_view(kQuietlampExports[kImmunizerListTextExport].Name) == "QuietlampGetImmunizerListText");
static_assert(std::string_view(kQuietlampExports[kSetDatabaseExport].Name) == "QuietlampSetDatabase");

// The program carries the sibling's database as resource "ULMERE" of type 10, when it carries it.
std::optional<std::string> ProgramDatabase()
{
    // A missing resource gives no value; found bytes are copied into a string unchanged.
    std::optional<QByteArray> bytes = TQtResourceProvider().Find(QStringLiteral("10"), QStringLiteral("ULMERE"));
    if (!bytes)
        return std::nullopt;
    return bytes->toStdString();
}

template <typename Function>
Function As(void* address)
{
    return reinterpret_cast<Function>(address);
}

// instanceLock guards both the shared instance and the database source it is created with.
std::mutex instanceLock;
std::unique_ptr<TQuietlampLibrary> instance;
TQuietlampLibrary::TDatabaseSource databaseSource;

} // namespace

// A null DATABASE falls back to ProgramDatabase, so database_ always holds a callable source.
TQuietlampLibrary::TQuietlampLibrary(std::string path, std::int32_t flags, TDatabaseSource database)
    : TLibraryAPI(std::move(path), flags), database_(database ? std::move(database) : TDatabaseSource(ProgramDatabase))
{
}

void TQuietlampLibrary::LoadFunctions()
{
    // Cleared on each load so that a freshly resolved library receives the database again. Each
    // export is looked up by its table name, and a null entry marks one the library lacks.
    databaseLoaded_ = false;
    for (std::size_t i = 0; i < kQuietlampExports.size(); ++i)
        functions_[i] = GetFunction(kQuietlampExports[i].Name);
}

bool TQuietlampLibrary::AreFunctionsLoaded() const
{
    // Only exports marked Required decide the answer; optional ones may stay null.
    for (std::size_t i = 0; i < kQuietlampExports.size(); ++i)
        if (kQuietlampExports[i].Required && functions_[i] == nullptr)
            return false;
    return true;
}

bool TQuietlampLibrary::Check(std::int32_t index, std::int32_t& total, std::int32_t& active)
{
    // The object itself is the lock, so calls made through these methods from different threads
    // take turns.
    std::unique_lock held(*this);
    void* function = functions_[kCheckExport];
    if (function == nullptr) {
        DebugLogger().LogError("Trying to access QuietlampCheck() from linked library.", kDebugLevelError, &kSender);
        return false;
    }
    std::int32_t totalCount = 0;
    std::int32_t activeCount = 0;
    // Results go through locals and reach TOTAL and ACTIVE only after the call, so a missing
    // export leaves both untouched. A nonzero return means success.
    const bool result = As<TQuietlampCheckFunction>(function)(index, &totalCount, &activeCount) != 0;
    total = totalCount;
    active = activeCount;
    return result;
}

std::string TQuietlampLibrary::GetImmunizerListText()
{
    std::unique_lock held(*this);
    // The database goes in first. This throws when the source has none, and CallTextFunction
    // throws on any failure, so the caller gets either text or an exception.
    LoadDatabaseOnceLocked();
    return CallTextFunction("QuietlampGetImmunizerListText", kImmunizerListTextExport);
}

void TQuietlampLibrary::LoadDatabaseOnce()
{
    std::unique_lock held(*this);
    LoadDatabaseOnceLocked();
}

bool TQuietlampLibrary::SetDatabase(const std::string& data)
{
    std::unique_lock held(*this);
    return SetDatabaseLocked(data);
}

void TQuietlampLibrary::LoadDatabaseOnceLocked()
{
    // Needs the object's lock held, as LoadDatabaseOnce and GetImmunizerListText hold it. The flag
    // is already set when the throw happens, so a later call neither retries nor throws.
    if (databaseLoaded_)
        return;
    // Set before the attempt: a missing database is not looked for again.
    databaseLoaded_ = true;
    std::optional<std::string> data = database_();
    if (!data)
        throw std::runtime_error("Resource ULMERE not found");
    // Whether the library takes it is its own affair: without the export there is nothing to do.
    static_cast<void>(SetDatabaseLocked(*data));
}

bool TQuietlampLibrary::SetDatabaseLocked(const std::string& data)
{
    // Returns false only when the export is missing. The export's own answer is not looked at, so
    // true just means the data was handed over.
    void* function = functions_[kSetDatabaseExport];
    if (function == nullptr)
        return false;
    As<TQuietlampSetDatabaseFunction>(function)(data.data(), static_cast<std::int64_t>(data.size()));
    return true;
}

std::string TQuietlampLibrary::CallTextFunction(std::string_view functionName, std::size_t index)
{
    // Fail throws, so nothing below runs for an unloaded library, a missing export or a failing
    // call.
    if (!IsLoaded()) {
        const std::string text =
            fmt::format("Trying to access {}() while library \"{}\" was not loaded.", functionName, Path());
        Fail(text, text);
    }
    void* function = functions_[index];
    if (function == nullptr)
        Fail(fmt::format("Trying to access undefined function {}() from library \"{}\".", functionName, Path()),
             fmt::format("Trying to access undefined function  {}() from library \"{}\".", functionName, Path()));
    // The size goes to the library in bytes, and the last character is forced to a terminator
    // before the text is read, so a library that fills the whole buffer cannot make us read past it.
    std::vector<char16_t> buffer(static_cast<std::size_t>(kQuietlampTextBufferBytes) / sizeof(char16_t), u'\0');
    if (As<TQuietlampTextFunction>(function)(buffer.data(), kQuietlampTextBufferBytes) == 0) {
        const std::string text = fmt::format("{}() returns false.", functionName);
        Fail(text, text);
    }
    buffer.back() = u'\0';
    return QString::fromUtf16(buffer.data()).toStdString();
}

// Logs LOGTEXT, then throws TQuietlampError with ERRORTEXT; its callers rely on it not returning.
void TQuietlampLibrary::Fail(const std::string& logText, const std::string& errorText) const
{
    DebugLogger().LogError(logText, kDebugLevelError, &kSender);
    throw TQuietlampError(errorText);
}

std::string LocateQuietlampLibrary(const std::string& programFolder)
{
    std::error_code error;
    // PROGRAMFOLDER is joined by plain concatenation, so it must end with a separator, and the
    // folder itself is tried before its x64 subfolder. With the error_code overload, a file system
    // error counts as not found instead of throwing. The result is empty when neither file exists.
    for (const std::string& path :
         {programFolder + kQuietlampLibraryFileName, programFolder + "x64/" + kQuietlampLibraryFileName})
        if (std::filesystem::exists(path, error))
            return path;
    return {};
}

void SetQuietlampDatabaseSource(TQuietlampLibrary::TDatabaseSource source)
{
    // The source is only used when the instance is next created, so it must be set before the
    // first QuietlampLibrary call or after a reset.
    std::lock_guard held(instanceLock);
    databaseSource = std::move(source);
}

TQuietlampLibrary* QuietlampLibrary()
{
    std::lock_guard held(instanceLock);
    // The instance is created under the lock on first use. When no file is found it stays null,
    // and the search runs again on the next call. The returned pointer stays owned here and is
    // invalid once startup or teardown resets the instance.
    if (!instance) {
        std::string path = LocateQuietlampLibrary(platform::ProgramFolder());
        if (path.empty())
            path = LocateQuietlampLibrary(platform::InstalledLibraryFolder());
        if (!path.empty())
            instance = CreateLibraryAPI<TQuietlampLibrary>(path, 0, databaseSource);
    }
    return instance.get();
}

void QuietlampAPIStartup()
{
    std::lock_guard held(instanceLock);
    // Startup drops any instance but keeps the database source; teardown clears both.
    instance.reset();
}

void QuietlampAPITeardown()
{
    std::lock_guard held(instanceLock);
    instance.reset();
    databaseSource = {};
}
