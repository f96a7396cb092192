// Feeds one input as a Chromium-family Bookmarks file. The reader must end on any bytes, within its
// bounds, with either every address or the reason they are unknown, and hand over only well-formed
// UTF-8 (bad bytes replaced as the browser replaces them).

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/sqlite/ChromiumBookmarks.h"

namespace {

// How many bytes follow the lead byte LEAD in a well-formed sequence; -1 for a byte that leads none.
int Following(unsigned char lead)
{
    if (lead < 0x80)
        return 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

bool WellFormedUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int follow = Following(lead);
        if (follow < 0 || i + static_cast<std::size_t>(follow) >= text.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            const bool first = k == 1;
            const unsigned char low = first && lead == 0xE0 ? 0xA0 : first && lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = first && lead == 0xED ? 0x9F : first && lead == 0xF4 ? 0x8F : 0xBF;
            if (next < low || next > high)
                return false;
        }
        i += static_cast<std::size_t>(follow) + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
    bool wellFormed = true;
    const TBookmarksReading reading = ReadChromiumBookmarks(
        bytes, [&wellFormed](std::string_view address) { wellFormed = wellFormed && WellFormedUtf8(address); });
    if (!wellFormed || reading.Known != reading.Problem.empty())
        __builtin_trap();
    return 0;
}
