// Input: one mode byte, then the data. Even mode: the data is a database file (compressed stream,
// any container); odd mode: the data is the XML text itself, which reaches the element rules
// directly. Besides crashes it checks that unpacking never exceeds its bound and always says why
// it failed.

#include "engine/templates/DatabaseDecompression.h"
#include "engine/templates/TemplatesDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kFuzzOutputLimit = 1u << 20;
constexpr TOperatingSystems kEverySystem = (TOperatingSystems{1} << kOperatingSystemCount) - 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool isXml = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string xml;
    if (isXml) {
        xml.assign(input);
    } else {
        std::string failure;
        const bool unpacked = UnwrapCompressedStream(input, xml, failure, kFuzzOutputLimit);
        if (xml.size() > kFuzzOutputLimit)
            std::abort();
        if (!unpacked && failure.empty())
            std::abort();
        if (!unpacked)
            return 0;
    }

    TFerroxTemplates list;
    TFerroxDataBaseLoader loader(list, kEverySystem);
    try {
        loader.LoadFromXMLStream(xml);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
