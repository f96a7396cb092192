#pragma once

// The style file: the three styles as an XML document ("korvex3style" with "standard", "warning"
// and "critical"), so the look can be changed without rebuilding. Sizes are written as whole
// pixels at the writing screen's resolution and read back through the reading screen's, so a file
// pins pixel sizes: written at 144 dpi and read at 96 dpi every size is one and a half times the
// design. That is why the program ships no style file; `save-style` writes one to edit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls/DesignUnits.h"
#include "controls/style/StyleRecord.h"

struct TStyleFileResult {
    bool Ok = true;
    // What failed and why, for the log ("file: what"); empty when Ok.
    std::string Error;
};

// Fills the three styles from FILENAME. No file: nothing changes. A file that is not well-formed
// XML or whose root is not "korvex3style": nothing changes. A colour that is neither a colour name
// nor a number stops reading there (what was read before it stays). A size or integer that is no
// number leaves its field as it was. Failures are returned and written to the debug log.
[[nodiscard]] TStyleFileResult LoadStyleFile(const std::string& fileName, TKorvex3Style& standard,
                                             TKorvex3Style& warning, TKorvex3Style& critical);

// Writes the three styles to FILENAME through a temporary file that replaces the old one only
// when complete; creates the file's folder when it is missing.
[[nodiscard]] TStyleFileResult SaveStyleFile(const std::string& fileName, const TKorvex3Style& standard,
                                             const TKorvex3Style& warning, const TKorvex3Style& critical);

// "style/Pellmarsh.xml" in the program's folder.
[[nodiscard]] std::string StyleFileName();

// The start-up of the main window's module: with SAVESTYLE the three styles are written first;
// then the file is always read. Every failure is logged and the program goes on.
void LoadStyleFileAtStartup(bool saveStyle);

// The colour's identifier when one has exactly this value, else "$" and eight hexadecimal digits.
[[nodiscard]] std::string EncodeStyleColor(TColor color);
// A colour identifier (ASCII letter case ignored), a decimal integer or "$" and hexadecimal digits;
// nothing for any other text.
[[nodiscard]] std::optional<TColor> DecodeStyleColor(const std::string& text);

// Every value element in write order as "Part/Element[/Element...]:Code" (nested records listed
// through their children), for checking the file's layout.
[[nodiscard]] std::vector<std::string> StyleFileLayout();
