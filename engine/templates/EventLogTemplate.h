#pragma once

// The event-log kind of cleanup template: one item per existing log, counted by its records.

#include "engine/templates/CleanupTemplate.h"

#include <cstdint>
#include <string>
#include <vector>

class TFerroxDatabaseEventLogClearTemplate : public TFerroxTemplate {
public:
    using TFerroxTemplate::TFerroxTemplate;

    void AddEntry(std::string ALogName);
    const std::vector<std::string>& LogNames() const { return logNames_; }
    void Populate() override;
    // The number of records in its logs, not the number of items.
    std::int64_t GetCount() const override { return static_cast<std::int64_t>(recordTotal_); }

private:
    std::vector<std::string> logNames_;
    std::uint64_t recordTotal_ = 0;
};
