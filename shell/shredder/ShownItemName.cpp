#include "shell/shredder/ShownItemName.h"

#include "engine/shredder/ShredderController.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "foundation/NameText.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"

std::string ShownItemName(std::string_view AItem)
{
    if (const auto table = ParseSQLiteTableItem(AItem)) {
        constexpr char kTable[] = "table %s";
        const std::string translated = Korvex3Translator().Translate("shredder.ui.frame.results", kTable);
        return PrintableName(table->Database) + " (" + FillPlaceholder(kTable, translated, PrintableName(table->Table)) +
               ")";
    }
    const TShredderWorkItem item = ParseShredderWorkItem(std::string(AItem));
    if (item.Scheme == "file")
        return PrintableName(item.Text);
    return PrintableName(AItem);
}
