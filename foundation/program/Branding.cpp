/*
 * Holds one lazily built record; reset assigns a default-built one over it.
 */
#include "foundation/program/Branding.h"

TKorvex3Branding& Korvex3Branding()
{
    static TKorvex3Branding branding;
    return branding;
}

void ResetKorvex3Branding() { Korvex3Branding() = TKorvex3Branding{}; }
