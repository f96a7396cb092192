/*
 * A wrapper's Initialize resolves its path, then either reads the library's bytes or loads it as
 * Flags say, binds exports through the subclass and adds itself to a registry guarded by one
 * mutex. The destructor takes it off again, so LibraryAPIList only returns live wrappers. The same
 * mutex guards the resource lookup that resource-backed images are read through. Startup and
 * teardown empty the registry without destroying any wrapper.
 */
#include "foundation/LibraryApi.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "foundation/tasks/LogonTask.h"
#include "platform/DynamicLibrary.h"

namespace {

// Guards both wrappers and resourceLookup.
std::mutex listLock;
std::vector<TLibraryAPI*> wrappers;
TProgramResourceLookup resourceLookup;

// A bare name is looked up in the program's library folder, never along the loader's search path.
std::string resolvedPath(const std::string& path)
{
    // Any slash means the caller already chose a folder, so the path is kept as given, relative or
    // not.
    if (path.find('/') != std::string::npos)
        return path;
    const std::string folder = LibraryDirectory();
    return folder.empty() ? path : folder + "/" + path;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // The whole file, binary, as one string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TLibraryAPI::TLibraryAPI(std::string path, std::int32_t flags) : path_(std::move(path)), flags_(flags) {}

TLibraryAPI::~TLibraryAPI()
{
    std::lock_guard held(listLock);
    // Erasing removes nothing when the wrapper was never listed, such as one whose file was
    // missing.
    std::erase(wrappers, this);
}

void TLibraryAPI::Initialize()
{
    const bool fromResource = (flags_ & kFlagResource) != 0;
    const bool asImage = (flags_ & kFlagImage) != 0;
    const std::string file = resolvedPath(path_);
    std::error_code error;
    // The error_code overload keeps a failed check from throwing; a missing file leaves the
    // wrapper unloaded and unlisted.
    if (!fromResource && !std::filesystem::is_regular_file(file, error))
        return;
    if (asImage && fromResource) {
        TProgramResourceLookup lookup;
        {
            std::lock_guard held(listLock);
            // The lookup is copied under the lock and called after it is released, so a lookup
            // that calls SetProgramResourceLookup or LibraryAPIList does not deadlock.
            lookup = resourceLookup;
        }
        // The resource is looked up by Path as given, not by the resolved file name.
        std::optional<std::string> bytes = lookup ? lookup(path_) : std::nullopt;
        if (!bytes)
            throw std::runtime_error("Resource " + path_ + " not found");
        image_ = std::move(*bytes);
    } else if (asImage) {
        image_ = fileBytes(file);
    } else if (!fromResource) {
        // library_ stays null when opening fails, and LoadError then tells why.
        library_ = platform::DynamicLibrary::Open(file, loadError_);
    }
    // A resource name is never handed to the loader: bit 1 without bit 0 loads nothing.
    if (library_)
        LoadFunctions();
    std::lock_guard held(listLock);
    // A wrapper whose file existed is listed even when opening it failed.
    wrappers.push_back(this);
}

void TLibraryAPI::ReportError(std::string_view, std::string_view) {}

void* TLibraryAPI::GetFunction(const char* name) const
{
    // An image wrapper never exposes functions, even with a library set.
    if (!library_ || (flags_ & kFlagImage) != 0)
        return nullptr;
    return library_->Symbol(name);
}

void SetProgramResourceLookup(TProgramResourceLookup lookup)
{
    std::lock_guard held(listLock);
    resourceLookup = std::move(lookup);
}

std::vector<TLibraryAPI*> LibraryAPIList()
{
    std::lock_guard held(listLock);
    return wrappers;
}

void GlimmetDynamicLinkLibraryAPIBaseStartup()
{
    std::lock_guard held(listLock);
    // The wrappers are not owned here, so clearing the list destroys none of them.
    wrappers.clear();
}

void GlimmetDynamicLinkLibraryAPIBaseTeardown() { GlimmetDynamicLinkLibraryAPIBaseStartup(); }
