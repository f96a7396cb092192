#pragma once

// The product's names and hooks, one record for the whole process. Module start-up sees the first
// names; the main body switches them to the shredder's names before the language is chosen.

#include <functional>
#include <string>

struct TKorvex3Branding {
    std::string InternalName = "Korvex3";
    std::string DisplayName = "Korvex Zandrel";
    std::string ShortName = "Korvex";
    std::string ManualBaseName = "Korvex";
    // Called with the language code once the language is set.
    std::function<void(const std::string& language)> OnLanguageSet;
};

// The process-wide record. Written during start-up on the main thread only.
TKorvex3Branding& Korvex3Branding();
// Back to the first names, without a hook.
void ResetKorvex3Branding();
