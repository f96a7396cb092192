// PLACEHOLDER: forwards to the debug log only; replaced by the real logger with its file and event log.
#include "foundation/Korvex3.Logging.h"

#include "foundation/DebugLog.h"

void TKorvex3Logger::LogException(const std::exception& e, std::string_view context)
{
    DebugLogger().LogException(e, context, kDebugLevelException);
}

void TKorvex3Logger::LogError(std::string_view text) { DebugLogger().LogError(text, kDebugLevelError); }

void TKorvex3Logger::AddLine(std::string_view) {}

TKorvex3Logger& Korvex3Logger()
{
    static TKorvex3Logger logger;
    return logger;
}
