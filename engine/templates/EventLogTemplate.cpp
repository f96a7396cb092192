#include "engine/templates/EventLogTemplate.h"

#include "platform/EventLog.h"

#include <utility>

void TFerroxDatabaseEventLogClearTemplate::AddEntry(std::string ALogName)
{
    logNames_.push_back(std::move(ALogName));
}

void TFerroxDatabaseEventLogClearTemplate::Populate()
{
    recordTotal_ = 0;
    for (const std::string& logName : logNames_) {
        if (const auto records = platform::EventLog().recordCount(logName)) {
            recordTotal_ += *records;
            Items.push_back("eventlog://" + logName);
        }
    }
}
