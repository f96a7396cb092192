/*
 * Shows a work item as one readable line, giving ReadableItemName the translated table label.
 */
#include "shell/shredder/ShownItemName.h"

#include "engine/shredder/ItemNames.h"
#include "foundation/language/PoCatalogue.h"

std::string ShownItemName(std::string_view AItem)
{
    // The label is translated in the results page's context, matching that page's other texts.
    return ReadableItemName(AItem, Korvex3Translator().Translate("shredder.ui.frame.results", "table %s"));
}
