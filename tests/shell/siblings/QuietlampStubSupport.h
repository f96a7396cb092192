#pragma once

// The stand-in for the sibling product's library, built in three variants (see
// quietlamp/QuietlampStub.c), and a way to put one beside a pretend program.

#include <filesystem>
#include <string>

enum class QuietlampStub { Complete, WithoutCheck, WithoutRequired };

inline std::string QuietlampStubBuild(QuietlampStub variant)
{
    switch (variant) {
    case QuietlampStub::WithoutCheck:
        return KORVEX_QUIETLAMP_STUB_WITHOUT_CHECK;
    case QuietlampStub::WithoutRequired:
        return KORVEX_QUIETLAMP_STUB_WITHOUT_REQUIRED;
    case QuietlampStub::Complete:
        break;
    }
    return KORVEX_QUIETLAMP_STUB_COMPLETE;
}

// Copies VARIANT into FOLDER (made when missing) under the library's own name; answers its path.
inline std::string InstallQuietlampStub(QuietlampStub variant, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "Korvex3.Quietlamp64.so";
    std::filesystem::copy_file(QuietlampStubBuild(variant), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}
