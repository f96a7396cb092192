#include "engine/shredder/ItemNames.h"

#include "engine/shredder/ShredderController.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "foundation/NameText.h"
#include "foundation/language/Placeholder.h"

std::string ReadableItemName(std::string_view item, std::string_view tableText)
{
    const TShredderWorkItem parsed = ParseShredderWorkItem(std::string(item));
    if (parsed.Scheme == "file")
        return PrintableName(parsed.Text);
    // Only an item that says it is a table is read as one: a file's name may hold "@" too.
    if (parsed.Scheme == "sqlite3table") {
        if (const auto table = ParseSQLiteTableItem(parsed.Text))
            return PrintableName(table->Database) + " (" +
                   FillPlaceholder("table %s", tableText, PrintableName(table->Table)) + ")";
    }
    return PrintableName(item);
}
