#pragma once

// A browser stand-in that records every address it is asked to open and opens none.

#include <string>
#include <vector>

#include "platform/UrlOpener.h"

namespace testsupport {

class RecordingUrlOpener : public platform::IUrlOpener {
public:
    bool open(const std::string& url, std::string&) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

} // namespace testsupport
