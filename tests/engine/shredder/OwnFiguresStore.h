#pragma once

// A settings store of the test's own for the figures a stop stores (the shredded total, the note
// for the next start, and those an end leaves beside them): other test processes stop workers
// into the shared one.

#include "engine/shredder/ShredderTally.h"
#include "foundation/settings/FiguresLeft.h"
#include "foundation/settings/UserSettings.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include <cstdint>

class OwnFiguresStore {
public:
    // The total starts at TOTAL and no note is waiting.
    explicit OwnFiguresStore(std::int32_t total)
    {
        platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
        SetFiguresLeftFileForTesting(folder.file("figures-at-end"));
        stored = Total().SetValue(total);
        (void)TakePartlyOverwrittenAtLastStop();
    }
    ~OwnFiguresStore()
    {
        SetFiguresLeftFileForTesting({});
        platform::SetRegistryForTesting(nullptr);
    }
    OwnFiguresStore(const OwnFiguresStore&) = delete;
    OwnFiguresStore& operator=(const OwnFiguresStore&) = delete;

    static TKorvexPravelSettingIntegerValue& Total() { return KorvexPravelSettings().Ferrox->TotalShredded; }
    // Holds the figures an end leaves for the next start.
    testsupport::TempDir folder;
    // Whether the starting total could be stored.
    bool stored = false;
};
