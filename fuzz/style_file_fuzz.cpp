// Feeds one input as the style file. The reader must take any file without crashing; when it
// reads one without a fault, the styles it made must survive being written and read again: the
// file written from them and the file written after reading that one back are the same bytes.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzTempFolder.h"
#include "controls/style/StyleRecord.h"
#include "controls/style/StyleFile.h"
#include "controls/ScreenDpi.h"

namespace {

std::string g_folder;

struct Styles {
    TKorvex3Style standard = DefaultStyle();
    TKorvex3Style warning = WarningStyle();
    TKorvex3Style critical = DarkStyle();
};

bool load(const std::string& fileName, Styles& styles)
{
    return LoadStyleFile(fileName, styles.standard, styles.warning, styles.critical).Ok;
}

std::string saved(const std::string& fileName, const Styles& styles)
{
    if (!SaveStyleFile(fileName, styles.standard, styles.warning, styles.critical).Ok)
        __builtin_trap();
    std::ifstream file(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = FuzzTempFolder("style-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Sizes are stored in pixels of the writing screen; one resolution keeps them exact.
    const ScopedScreenDpi dpi(96);
    const std::string input = g_folder + "/input.xml";
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Styles read;
    if (!load(input, read))
        return 0;
    const std::string first = saved(g_folder + "/first.xml", read);
    Styles again;
    if (!load(g_folder + "/first.xml", again))
        __builtin_trap();
    if (saved(g_folder + "/second.xml", again) != first)
        __builtin_trap();
    return 0;
}
