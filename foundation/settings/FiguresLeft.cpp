#include "foundation/settings/FiguresLeft.h"

#include "platform/PosixFile.h"
#include "platform/RegistryFiles.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

std::mutex figuresFileLock;
std::string figuresFileForTesting;

std::string FiguresLeftFile()
{
    {
        std::lock_guard held(figuresFileLock);
        if (!figuresFileForTesting.empty())
            return figuresFileForTesting;
    }
    return platform::RegistryFoldersFromEnvironment().userFolder + "/Korvex3Shredder.figures-at-end";
}

std::string TemporaryFile(const std::string& file) { return file + ".new"; }

std::string FolderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::int32_t StoredCount(long long count)
{
    return static_cast<std::int32_t>(std::clamp<long long>(count, 0, std::numeric_limits<std::int32_t>::max()));
}

// The file holds "shredded N", "partly N" and, when files were named, "names " and their printable
// names joined by tabs, one to a line (a printable name holds neither a tab nor a line break). Each
// line ends with a line break: a text without one at its end is only part of the file, and tells
// nothing.
std::optional<TFiguresLeft> ReadFile(const std::string& file)
{
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    long long shredded = 0;
    long long partly = 0;
    if (!fd.valid() || !platform::ReadAll(fd.get(), text) || !text.ends_with('\n') ||
        std::sscanf(text.c_str(), "shredded %lld\npartly %lld", &shredded, &partly) != 2)
        return std::nullopt;
    TFiguresLeft figures;
    figures.Shredded = StoredCount(shredded);
    figures.Partly = StoredCount(partly);
    constexpr std::string_view kNames = "\nnames ";
    if (const std::size_t at = text.find(kNames); at != std::string::npos) {
        const std::size_t from = at + kNames.size();
        figures.PartlyNames = text.substr(from, text.find('\n', from) - from);
    }
    return figures;
}

std::mutex figuresWriteLock;
std::function<bool(int, std::string_view)> figuresWriteForTesting;

bool WriteText(int fd, std::string_view text)
{
    std::function<bool(int, std::string_view)> write;
    {
        std::lock_guard held(figuresWriteLock);
        write = figuresWriteForTesting;
    }
    return write ? write(fd, text) : platform::WriteAll(fd, text);
}

} // namespace

TFiguresLeft ReadFiguresLeft() { return ReadFile(FiguresLeftFile()).value_or(TFiguresLeft{}); }

bool WriteFiguresLeft(const TFiguresLeft& figures)
{
    std::string text =
        "shredded " + std::to_string(figures.Shredded) + "\npartly " + std::to_string(figures.Partly) + "\n";
    if (!figures.PartlyNames.empty())
        text += "names " + figures.PartlyNames + "\n";
    const std::string file = FiguresLeftFile();
    const std::string temporary = TemporaryFile(file);
    // A file left by an end cut short is written over, never appended to.
    const platform::UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    if (!WriteText(fd.get(), text) || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void SyncFiguresLeft() noexcept
{
    try {
        const std::string file = FiguresLeftFile();
        const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return;
        // The file's content first, then the rename that put it in place.
        if (platform::SyncAtTheEnd(fd.get()) == 0)
            platform::SyncFolder(FolderOf(file));
    } catch (...) {
        // The end comes all the same.
    }
}

std::optional<TFiguresLeft> FiguresLeftByLastEnd()
{
    const std::string file = FiguresLeftFile();
    // An end cut short in its write: what it wrote is not all of the figures, and the earlier
    // ones are still in the file.
    ::unlink(TemporaryFile(file).c_str());
    if (::access(file.c_str(), F_OK) != 0)
        return std::nullopt;
    return ReadFile(file).value_or(TFiguresLeft{});
}

void RemoveFiguresLeft() { ::unlink(FiguresLeftFile().c_str()); }

void SetFiguresLeftFileForTesting(std::string file)
{
    std::lock_guard held(figuresFileLock);
    figuresFileForTesting = std::move(file);
}

std::string TemporaryFiguresLeftFile() { return TemporaryFile(FiguresLeftFile()); }

void SetFiguresWriteForTesting(std::function<bool(int fd, std::string_view text)> write)
{
    std::lock_guard held(figuresWriteLock);
    figuresWriteForTesting = std::move(write);
}
