#include "engine/sqlite/BrowserHistory.h"

#include <string>
#include <vector>

namespace {

// Rows whose COLUMN no longer names a row of PARENT (by PARENT_COLUMN). TABLE "*" stands for every
// table with such a column, so tables a later browser version adds go too.
struct TKeyedRows {
    std::string_view Table;
    std::string_view Column;
    std::string_view Parent;
    std::string_view ParentColumn;
};

// A column of the kept pages that tells of their visits, and the value it gets.
struct TResetColumn {
    std::string_view Table;
    std::string_view Column;
    std::string_view Value;
};

struct THistorySchema {
    std::string_view PagesTable;
    // Emptied whole: history means all of it, the visits of kept (bookmarked) pages included.
    std::vector<std::string_view> WholeTables;
    std::vector<TKeyedRows> Keyed;
    std::vector<TResetColumn> Resets;
};

const std::vector<THistorySchema>& Schemas()
{
    static const std::vector<THistorySchema> schemas{
        {"moz_places",
         {"moz_historyvisits", "moz_historyvisits_extra", "moz_inputhistory", "moz_places_metadata",
          "moz_places_metadata_search_queries", "moz_newtab_shortcuts_interaction"},
         {{"*", "place_id", "moz_places", "id"}, {"moz_origins", "id", "moz_places", "origin_id"}},
         // The browser works out the ranking of what is left anew.
         {{"moz_places", "visit_count", "0"},
          {"moz_places", "last_visit_date", "NULL"},
          {"moz_places", "typed", "0"},
          {"moz_places", "recalc_frecency", "1"},
          {"moz_places", "alt_frecency", "NULL"},
          {"moz_places", "recalc_alt_frecency", "1"},
          {"moz_origins", "recalc_frecency", "1"},
          {"moz_origins", "alt_frecency", "NULL"},
          {"moz_origins", "recalc_alt_frecency", "1"}}},
        {"urls",
         {"visits", "visit_source", "keyword_search_terms", "segments", "segment_usage", "content_annotations",
          "context_annotations", "clusters", "clusters_and_visits", "cluster_keywords", "cluster_visit_duplicates",
          "visited_links", "history_sync_metadata", "typed_url_sync_metadata", "journeys", "journey_history_entries",
          "journey_continuation_queries", "journey_sync_metadata"},
         {{"*", "url_id", "urls", "id"}, {"*", "visit_id", "visits", "id"}},
         {{"urls", "visit_count", "0"}, {"urls", "typed_count", "0"}, {"urls", "last_visit_time", "0"}}},
    };
    return schemas;
}

const THistorySchema* SchemaOf(std::string_view table)
{
    for (const THistorySchema& schema : Schemas()) {
        if (schema.PagesTable == table)
            return &schema;
    }
    return nullptr;
}


// The tables with COLUMN, other than EXCEPT.
std::vector<std::string> TablesWithColumn(TSQLiteDatabase& database, std::string_view column, std::string_view except)
{
    TSQLiteStatement statement =
        database.Prepare("SELECT m.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS c "
                         "WHERE m.type='table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                         "AND lower(c.name)=lower(?1) AND m.name<>?2 ORDER BY m.name");
    statement.BindText(1, column);
    statement.BindText(2, except);
    std::vector<std::string> tables;
    while (statement.Step())
        tables.push_back(statement.ColumnText(0));
    return tables;
}

// "FROM table WHERE ..." for every set of rows the history takes along, in the order they go.
std::vector<std::string> DependentRowSets(TSQLiteDatabase& database, const THistorySchema& schema)
{
    std::vector<std::string> sets;
    for (const std::string_view table : schema.WholeTables) {
        if (database.HasTable(table))
            sets.push_back("FROM " + QuoteSQLiteIdentifier(table));
    }
    for (const TKeyedRows& keyed : schema.Keyed) {
        if (!database.HasTable(keyed.Parent) || !database.HasColumn(keyed.Parent, keyed.ParentColumn))
            continue;
        std::vector<std::string> tables;
        if (keyed.Table == "*")
            tables = TablesWithColumn(database, keyed.Column, keyed.Parent);
        else if (database.HasTable(keyed.Table) && database.HasColumn(keyed.Table, keyed.Column))
            tables.emplace_back(keyed.Table);
        const std::string column = QuoteSQLiteIdentifier(keyed.Column);
        for (const std::string& table : tables) {
            const std::string quoted = QuoteSQLiteIdentifier(table);
            sets.push_back("FROM " + quoted + " WHERE " + column + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
                           QuoteSQLiteIdentifier(keyed.Parent) + " AS parent WHERE parent." +
                           QuoteSQLiteIdentifier(keyed.ParentColumn) + " = " + quoted + "." + column + ")");
        }
    }
    return sets;
}

} // namespace

void RemoveDependentHistory(TSQLiteDatabase& ADatabase, std::string_view ATable)
{
    const THistorySchema* schema = SchemaOf(ATable);
    if (schema == nullptr)
        return;
    // The sets are SQL, evaluated as each statement runs: a set keyed by a visit sees the visits
    // already gone.
    for (const std::string& rows : DependentRowSets(ADatabase, *schema))
        ADatabase.Execute("DELETE " + rows);
    for (const TResetColumn& reset : schema->Resets) {
        if (ADatabase.HasTable(reset.Table) && ADatabase.HasColumn(reset.Table, reset.Column)) {
            const std::string column = QuoteSQLiteIdentifier(reset.Column);
            ADatabase.Execute("UPDATE " + QuoteSQLiteIdentifier(reset.Table) + " SET " + column + " = " +
                              std::string(reset.Value) + " WHERE " + column + " IS NOT " + std::string(reset.Value));
        }
    }
}

std::int64_t CountDependentHistoryLeft(TSQLiteDatabase& ADatabase, std::string_view ATable)
{
    const THistorySchema* schema = SchemaOf(ATable);
    if (schema == nullptr)
        return 0;
    std::int64_t left = 0;
    for (const std::string& rows : DependentRowSets(ADatabase, *schema))
        left += ADatabase.QueryInt64("SELECT count(*) " + rows);
    return left;
}
