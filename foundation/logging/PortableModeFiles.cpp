/*
 * Builds the two fixed paths of portable mode: the ini file in the program folder, and the log
 * file, whose folder defaults to a Data folder beside the program folder and can be overridden by
 * the ini's [Logging] LogFilename value.
 */
#include "foundation/logging/PortableModeFiles.h"

#include "foundation/settings/IniFile.h"
#include "platform/AppPaths.h"

#include <filesystem>
#include <system_error>

std::string PortableIniFileName() { return platform::ProgramFolder() + "portable.ini"; }

std::string PortableLogFileName()
{
    // lexically_normal folds the "../" into a plain path by text alone, without touching the file
    // system.
    const std::string dataFolder =
        std::filesystem::path(platform::ProgramFolder() + "../Data/").lexically_normal().string();
    std::error_code error;
    // The error_code overload makes a missing or unreadable Data folder count as absent instead of
    // throwing.
    std::string name = (std::filesystem::is_directory(dataFolder, error) ? dataFolder : platform::ProgramFolder()) +
                       kKorvex3LogFileName;

    const IniLoadResult ini = IniFile::LoadFromFile(PortableIniFileName());
    if (ini.status == IniLoadStatus::Loaded) {
        if (auto folder = ini.document.ReadString("Logging", "LogFilename")) {
            // A value "logs" becomes "logs/Korvex3.log"; an empty value becomes "/Korvex3.log".
            if (folder->empty() || folder->back() != '/')
                *folder += '/';
            name = *folder + kKorvex3LogFileName;
        }
    }
    return name;
}
