#pragma once

// The PowerShell kind of cleanup template: its commands are kept as loaded and never run, so it
// lists nothing.

#include "engine/templates/CleanupTemplate.h"

#include <string>
#include <vector>

class TFerroxDatabasePowerShellTemplate : public TFerroxTemplate {
public:
    using TFerroxTemplate::TFerroxTemplate;

    void AddEntry(std::string ACommand);
    const std::vector<std::string>& Commands() const { return commands_; }
    void Populate() override {}
    std::int64_t GetCount() const override { return 0; }

private:
    std::vector<std::string> commands_;
};
