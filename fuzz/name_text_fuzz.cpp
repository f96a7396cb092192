// Feeds one input as two file names (split where the first byte says) and as a dropped URI list.
// A printed name gives its exact bytes back (or nothing, for a name holding a NUL), two different
// names never print alike, and a URI list made of the two names gives exactly those names; any
// URI list is read or refused without a NUL or a relative name getting through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NameText.h"
#include "foundation/online/HttpTransport.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// NAME as a file manager puts it in a URI: every byte but the unreserved ones and "/" escaped.
std::string fileUri(std::string_view host, std::string_view name)
{
    return "file://" + std::string(host) + "/" + PercentEncoded(name, "/");
}

void checkPrinted(std::string_view name)
{
    const std::string printed = PrintableName(name);
    for (const char c : printed)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const TParsedName parsed = ParsedPrintableName(printed);
    if (holdsNul(name))
        check(!parsed.Error.empty() && parsed.Name.empty());
    else
        check(parsed.Error.empty() && parsed.Name == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view body = input.substr(size == 0 ? 0 : 1);
    const std::size_t split = size == 0 ? 0 : data[0] % (body.size() + 1);
    const std::string_view first = body.substr(0, split);
    const std::string_view second = body.substr(split);

    checkPrinted(first);
    checkPrinted(second);
    check((first == second) == (PrintableName(first) == PrintableName(second)));

    // Any text typed as a name: a name given back holds no NUL.
    const TParsedName typed = ParsedPrintableName(input);
    check((typed.Error.empty() || typed.Name.empty()) && !holdsNul(typed.Name));

    // The two names dropped together.
    const TDroppedFiles both =
        LocalFilesFromUriList(fileUri("", first) + "\r\n" + fileUri("localhost", second) + "\r\n", "box");
    if (holdsNul(first) || holdsNul(second)) {
        check(both.Paths.empty() && both.Error.find("NUL") != std::string::npos);
    } else {
        check(both.Error.empty() && both.Paths.size() == 2);
        check(both.Paths[0] == "/" + std::string(first) && both.Paths[1] == "/" + std::string(second));
    }

    // The input itself as a URI list.
    const TDroppedFiles dropped = LocalFilesFromUriList(input, "box");
    check(dropped.Paths.empty() || dropped.Error.empty());
    for (const std::string& path : dropped.Paths)
        check(path.starts_with('/') && !holdsNul(path));
    return 0;
}
