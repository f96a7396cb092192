// Feeds one input as an ini document, up to its last NUL byte; the bytes after it are a value
// written into that document. The reader must take any text, and a value written must be read back
// unchanged after the document is written out and read again, whatever else the document holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.rfind('\0');
    const std::string_view text = split == std::string_view::npos ? input : input.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    IniFile document = IniFile::Parse(text);
    const std::string once = document.Serialise();
    // A document read and written again without a change is written the same way.
    if (IniFile::Parse(once).Serialise() != once)
        __builtin_trap();
    (void)document.SectionNames();

    document.WriteString("Fuzz", "Value", value);
    const IniFile reread = IniFile::Parse(document.Serialise());
    const std::optional<std::string> back = reread.ReadString("fuzz", "value");
    if (!back || *back != value)
        __builtin_trap();
    return 0;
}
