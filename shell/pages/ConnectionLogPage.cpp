#include "shell/pages/ConnectionLogPage.h"

#include "foundation/online/HttpTransport.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/pages/DebugLogPage.h"

namespace {

constexpr const char* kContext = "korvex3.ui.frame.connectionlog";

} // namespace

std::string TFrameKorvex3ConnectionLog::Caption() { return Korvex3Translator().Translate(kContext, "Connections"); }

void TFrameKorvex3ConnectionLog::Activate()
{
    TCustomKorvex3DocumentFrame::Activate();
    // The snapshot is taken under the lock the online features' threads append under.
    const TCappedLines::Snapshot copy = TransportConnectionLog().Copy();
    SetHtmlText(BuildLogPageHtml(copy.Lines, Korvex3Translator().Translate(kContext, "No connections logged yet."),
                                 copy.Dropped));
}
