#pragma once

// The "Logging" page: every debug-log line since start-up, shown as preformatted text. The lines
// are collected by a debug-log sink from any thread; the page copies them when it is shown.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logging/CappedLines.h"
#include "shell/pages/DocumentPage.h"

// The lines the "Logging" page shows, appended by the sink from any thread; only the newest are
// kept and the page says how many were let go.
using TDebugLogLines = TCappedLines;

// The page's HTML: "<body><p>EMPTYTEXT</p></body>" without lines, else "<body><pre>" + the lines,
// each ended by a line break, + "</pre></body>". Every line is HTML-escaped, so a path template
// such as "<$LOCALAPPDATA>" shows as text and no line can add markup or links. DROPPED > 0 puts a
// note in front of the lines.
[[nodiscard]] std::string BuildLogPageHtml(const std::vector<std::string>& lines, std::string_view emptyText,
                                           std::size_t dropped = 0);
// TEXT with &, <, >, " and ' as character references; invalid UTF-8 is kept byte for byte.
[[nodiscard]] std::string EscapeHtml(std::string_view text);

// The module's collected lines; exists between start-up and tear-down (null otherwise).
TDebugLogLines* DebugLogLines();

// The page: a copy of the collected lines, taken at every show.
class TFrameKorvex3DebugLog : public TCustomKorvex3DocumentFrame {
    KORVEX3_FRAME(TFrameKorvex3DebugLog, TCustomKorvex3DocumentFrame)
public:
    using TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame;
    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &Caption;
    void Activate() override;
};

// Start-up: registers the two log pages' classes, creates the list and registers its sink with the
// debug log. Tear-down: removes the
// sink, then frees the list.
void Korvex3UIFrameDebugLogStartup();
void Korvex3UIFrameDebugLogTeardown();
