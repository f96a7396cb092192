/*
 * Holds one branding record for the whole process and resets it to its defaults.
 */
#include "foundation/Korvex3.Branding.h"

TKorvex3Branding& Korvex3Branding()
{
    static TKorvex3Branding branding;
    return branding;
}

// Assigning a default-built record also clears OnLanguageSet.
void ResetKorvex3Branding() { Korvex3Branding() = TKorvex3Branding{}; }
