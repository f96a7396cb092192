#pragma once

// The base of every wrapper around a library loaded at run time and called through function
// addresses. The wrapper loads the library, its subclass binds the exports it needs, every loaded
// wrapper is listed process-wide, and the wrapper is itself a reader/writer lock that subclasses
// take around their calls into the library.
//
// Make wrappers with CreateLibraryAPI<T>(...): binding needs the finished subclass, so it cannot
// happen in the base's constructor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class DynamicLibrary;
}

class TLibraryAPI : public std::shared_mutex {
public:
    // Bit 0: read the library's bytes into Image instead of loading it. Bit 1 (with bit 0): take
    // the bytes from the program's resource named Path.
    static constexpr std::int32_t kFlagImage = 1;
    static constexpr std::int32_t kFlagResource = 2;

    TLibraryAPI(std::string path, std::int32_t flags);
    virtual ~TLibraryAPI();
    TLibraryAPI(const TLibraryAPI&) = delete;
    TLibraryAPI& operator=(const TLibraryAPI&) = delete;

    // Loads or reads the library as Flags say, binds the exports when it was loaded, and lists the
    // wrapper; without the file (and without bit 1) nothing happens. A missing resource throws.
    void Initialize();

    // Binds every export the subclass needs with GetFunction; only called when the library loaded.
    virtual void LoadFunctions() = 0;
    // Whether every required export was found.
    virtual bool AreFunctionsLoaded() const { return false; }
    // Reports a missing export or a failed call; the base does nothing.
    virtual void ReportError(std::string_view functionName, std::string_view text);

    bool IsLoaded() const { return library_ != nullptr; }
    // The export NAME of the loaded library; null when it is missing, nothing is loaded, or the
    // wrapper holds an image.
    void* GetFunction(const char* name) const;
    // GetFunction cast to FUNCTION's type; false (and a ReportError) when the export is missing.
    template <typename Function>
    bool Bind(const char* name, Function*& function)
    {
        function = reinterpret_cast<Function*>(GetFunction(name));
        if (function == nullptr)
            ReportError(name, "export not found");
        return function != nullptr;
    }

    // The bytes of a library read instead of loaded.
    const std::string& Image() const { return image_; }
    std::int32_t Flags() const { return flags_; }
    // As given; a bare name is looked up in the program's library folder.
    const std::string& Path() const { return path_; }
    // Why loading failed; "" otherwise.
    const std::string& LoadError() const { return loadError_; }

private:
    std::string path_;
    std::int32_t flags_;
    std::string image_;
    std::string loadError_;
    std::unique_ptr<platform::DynamicLibrary> library_;
};

template <typename T, typename... Arguments>
std::unique_ptr<T> CreateLibraryAPI(Arguments&&... arguments)
{
    auto api = std::make_unique<T>(std::forward<Arguments>(arguments)...);
    api->Initialize();
    return api;
}

// The program's embedded resources by name, for wrappers that take a library from one.
using TProgramResourceLookup = std::function<std::optional<std::string>(std::string_view name)>;
void SetProgramResourceLookup(TProgramResourceLookup lookup);

// The wrappers that loaded or read their library, in creation order.
std::vector<TLibraryAPI*> LibraryAPIList();

void GlimmetDynamicLinkLibraryAPIBaseStartup();
void GlimmetDynamicLinkLibraryAPIBaseTeardown();
