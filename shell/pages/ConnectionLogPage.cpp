#include "shell/pages/ConnectionLogPage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/online/HttpTransport.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/pages/DebugLogPage.h"

namespace {

constexpr const char* kContext = "korvex3.ui.frame.connectionlog";

// LINES with the request lines' common indent taken off. The log right-aligns the method ("   GET"),
// so the text would otherwise start three columns further in than on the other log page; the
// detail lines under a request (" - Failed: ...") lose at most their own blanks.
std::vector<std::string> withoutCommonIndent(std::vector<std::string> lines)
{
    const auto blanks = [](const std::string& line) { return std::min(line.find_first_not_of(' '), line.size()); };
    std::size_t indent = std::string::npos;
    for (const std::string& line : lines)
        if (blanks(line) < line.size() && line[blanks(line)] != '-')
            indent = std::min(indent, blanks(line));
    if (indent == std::string::npos)
        return lines;
    for (std::string& line : lines)
        line.erase(0, std::min(indent, blanks(line)));
    return lines;
}

} // namespace

std::string TFrameKorvex3ConnectionLog::Caption() { return Korvex3Translator().Translate(kContext, "Connections"); }

void TFrameKorvex3ConnectionLog::Activate()
{
    TCustomKorvex3DocumentFrame::Activate();
    // The snapshot is taken under the lock the online features' threads append under.
    const TCappedLines::Snapshot copy = TransportConnectionLog().Copy();
    SetHtmlText(BuildLogPageHtml(withoutCommonIndent(copy.Lines), Korvex3Translator().Translate(kContext, "No connections logged yet."),
                                 copy.Dropped));
}
