// The history handler on databases in the browsers' own schemas: after the pages table is cleaned,
// nothing of a removed page is left anywhere in the files, and bookmarks stay with their pages.

#include "engine/sqlite/BrowserHistory.h"
#include "engine/templates/SqliteTableTemplate.h"

#include "support/TempDir.h"

#include "BrowserSchemas.h"
#include "tests/engine/templates/SqliteTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using sqlite_test::AsFirefox;
using sqlite_test::FilesHolding;
using sqlite_test::TBrowserProcess;
using sqlite_test::TestDatabase;

// In every row that belongs to a visited page; never in what must stay.
constexpr char kMarker[] = "visited-marker";

const char kFirefoxRows[] = R"sql(
INSERT INTO moz_origins (id, prefix, host, frecency) VALUES
  (1, 'https://', 'visited-marker.example', 100), (2, 'https://', 'kept.example', 50);
INSERT INTO moz_places (id, url, title, rev_host, visit_count, typed, frecency, last_visit_date, guid,
                        foreign_count, url_hash, origin_id) VALUES
  (1, 'https://visited-marker.example/page', 'visited-marker title', 'elpmaxe.rekram-detisiv.', 3, 1, 100,
   1700000000000000, 'guid-visited', 0, 1, 1),
  (2, 'https://kept.example/bookmarked', 'Kept page', 'elpmaxe.tpek.', 2, 1, 50, 1700000000000001,
   'guid-kept', 2, 2, 2);
INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES
  (1, 2, NULL, 0, 0, 'root', 'root________'), (2, 1, 2, 1, 0, 'Kept bookmark', 'bookmark-kept');
INSERT INTO moz_keywords (keyword, place_id) VALUES ('kept', 2);
INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type) VALUES
  (1, 0, 1, 1700000000000000, 1), (2, 1, 1, 1700000000000100, 1), (3, 0, 2, 1700000000000200, 2);
INSERT INTO moz_historyvisits_extra (visit_id, sync_json) VALUES (1, '{"visited-marker": 1}');
INSERT INTO moz_inputhistory (place_id, input, use_count) VALUES (1, 'visited-marker typed', 1),
  (2, 'what was typed for the bookmark', 1);
INSERT INTO moz_places_metadata_search_queries (id, terms) VALUES (1, 'visited-marker search');
INSERT INTO moz_places_metadata (place_id, referrer_place_id, created_at, search_query_id) VALUES (1, 2, 5, 1),
  (2, 1, 6, NULL);
INSERT INTO moz_places_extra (place_id, sync_json) VALUES (1, '{"visited-marker": 2}');
INSERT INTO moz_anno_attributes (id, name) VALUES (1, 'page/note');
INSERT INTO moz_annos (place_id, anno_attribute_id, content) VALUES (1, 1, 'visited-marker note');
)sql";

const char kChromiumRows[] = R"sql(
INSERT INTO meta (key, value) VALUES ('version', '70'), ('last_compatible_version', '16');
INSERT INTO urls (id, url, title, visit_count, typed_count, last_visit_time) VALUES
  (1, 'https://visited-marker.example/page', 'visited-marker title', 2, 1, 13340000000000000),
  (2, 'https://visited-marker.example/search?q=visited-marker', 'search', 1, 0, 13340000000000001);
INSERT INTO visits (id, url, visit_time, from_visit, external_referrer_url, transition, segment_id) VALUES
  (1, 1, 13340000000000000, 0, 'https://visited-marker.example/from', 1, 1),
  (2, 1, 13340000000000010, 1, '', 0, 1), (3, 2, 13340000000000020, 2, '', 0, 0);
INSERT INTO visit_source (id, source) VALUES (1, 0), (2, 0);
INSERT INTO keyword_search_terms (keyword_id, url_id, term, normalized_term) VALUES
  (1, 2, 'visited-marker term', 'visited-marker term');
INSERT INTO segments (id, name, url_id) VALUES (1, 'https://visited-marker.example/', 1);
INSERT INTO segment_usage (id, segment_id, time_slot, visit_count) VALUES (1, 1, 13340000000000000, 2);
INSERT INTO content_annotations (visit_id, annotation_flags, search_terms, has_url_keyed_image) VALUES
  (3, 0, 'visited-marker annotated', 0);
INSERT INTO context_annotations (visit_id, context_annotation_flags) VALUES (1, 0);
INSERT INTO clusters (cluster_id, should_show_on_prominent_ui_surfaces, label, raw_label, triggerability_calculated,
                      originator_cache_guid, originator_cluster_id) VALUES
  (1, 1, 'visited-marker cluster', 'visited-marker', 1, '', 0);
INSERT INTO clusters_and_visits (cluster_id, visit_id, url_for_deduping, normalized_url, url_for_display) VALUES
  (1, 1, 'visited-marker.example', 'https://visited-marker.example/page', 'visited-marker.example');
INSERT INTO cluster_keywords (cluster_id, keyword, type, score, collections) VALUES (1, 'visited-marker', 0, 1, '');
INSERT INTO cluster_visit_duplicates (visit_id, duplicate_visit_id) VALUES (1, 2);
INSERT INTO visited_links (link_url_id, top_level_url, frame_url, visit_count) VALUES
  (1, 'https://visited-marker.example/', 'https://visited-marker.example/', 2);
INSERT INTO history_sync_metadata (storage_key, value) VALUES (13340000000000000, 'visited-marker');
INSERT INTO downloads (id, guid, current_path, target_path, start_time, received_bytes, total_bytes, state,
                       danger_type, interrupt_reason, hash, end_time, opened, last_access_time, transient, referrer,
                       site_url, embedder_download_data, tab_url, tab_referrer_url, http_method, by_ext_id,
                       by_ext_name, by_web_app_id, etag, last_modified, mime_type, original_mime_type) VALUES
  (1, 'g', '/home/u/kept-download', '/home/u/kept-download', 1, 1, 1, 1, 0, 0, x'', 1, 0, 0, 0, '', '', '', '',
   '', '', '', '', '', '', '', '', '');
)sql";

struct HistoryCase {
    const char* name;
    const char* schema;
    const char* rows;
    const char* table;
    // Statements of a Firefox that was killed with them in its log (no "-shm" left): empty for a
    // browser that closed.
    std::vector<std::string> killedBrowser;
    // Query and the answer it must give after the item.
    std::vector<std::pair<std::string, std::string>> after;
};

std::vector<HistoryCase> Cases()
{
    const std::vector<std::pair<std::string, std::string>> firefox{
        {"SELECT group_concat(url) FROM moz_places", "https://kept.example/bookmarked"},
        {"SELECT visit_count || ',' || ifnull(last_visit_date, 'none') || ',' || typed || ',' || recalc_frecency "
         "FROM moz_places",
         "0,none,0,1"},
        {"SELECT group_concat(b.title) FROM moz_bookmarks AS b JOIN moz_places AS p ON p.id = b.fk", "Kept bookmark"},
        {"SELECT group_concat(keyword) FROM moz_keywords", "kept"},
        {"SELECT group_concat(host) FROM moz_origins", "kept.example"},
        {"SELECT (SELECT count(*) FROM moz_historyvisits) + (SELECT count(*) FROM moz_historyvisits_extra) + "
         "(SELECT count(*) FROM moz_inputhistory) + (SELECT count(*) FROM moz_places_metadata) + "
         "(SELECT count(*) FROM moz_places_metadata_search_queries) + (SELECT count(*) FROM moz_places_extra) + "
         "(SELECT count(*) FROM moz_annos)",
         "0"},
    };
    const std::string laterVisit = "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) VALUES (2, 9, 1)";
    const std::string laterInput =
        "INSERT INTO moz_inputhistory (place_id, input, use_count) VALUES (1, 'visited-marker in the log', 1)";
    return {
        {"Firefox places, closed", browser_schema::kFirefoxPlacesSchema, kFirefoxRows, "moz_places", {}, firefox},
        {"Firefox places, killed with visits in the log", browser_schema::kFirefoxPlacesSchema, kFirefoxRows,
         "moz_places", AsFirefox({laterVisit, laterInput}), firefox},
        {"Chromium History",
         browser_schema::kChromiumHistorySchema,
         kChromiumRows,
         "urls",
         {},
         {{"SELECT count(*) FROM urls", "0"},
          {"SELECT (SELECT count(*) FROM visits) + (SELECT count(*) FROM visit_source) + "
           "(SELECT count(*) FROM keyword_search_terms) + (SELECT count(*) FROM segments) + "
           "(SELECT count(*) FROM segment_usage) + (SELECT count(*) FROM content_annotations) + "
           "(SELECT count(*) FROM context_annotations) + (SELECT count(*) FROM clusters) + "
           "(SELECT count(*) FROM clusters_and_visits) + (SELECT count(*) FROM cluster_keywords) + "
           "(SELECT count(*) FROM cluster_visit_duplicates) + (SELECT count(*) FROM visited_links) + "
           "(SELECT count(*) FROM history_sync_metadata)",
           "0"},
          // Downloads are a template of their own; the version tells the browser its schema.
          {"SELECT group_concat(target_path) FROM downloads", "/home/u/kept-download"},
          {"SELECT value FROM meta WHERE key = 'version'", "70"}}},
    };
}

TEST(BrowserHistoryTest, NothingOfARemovedPageIsLeftAndBookmarksStay)
{
    for (const HistoryCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("history.sqlite");
        {
            TestDatabase db(path);
            db.Run("PRAGMA secure_delete=OFF");
            db.Run(c.schema);
            db.Run(c.rows);
        }
        if (!c.killedBrowser.empty()) {
            TBrowserProcess(path, c.killedBrowser, TBrowserProcess::TEnd::Crash);
            ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
            ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
        }

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, c.table, path));

        EXPECT_TRUE(result.Done) << result.Reason;
        TestDatabase check(path);
        EXPECT_EQ(check.Text("PRAGMA integrity_check"), "ok");
        for (const auto& [query, expected] : c.after)
            EXPECT_EQ(check.Text(query), expected) << query;
        // Not in a row, a freed page, the log or the journal.
        EXPECT_EQ(FilesHolding(dir.path(), kMarker), std::vector<std::string>{});
    }
}

TEST(BrowserHistoryTest, OtherTablesHaveNoHistoryAroundThem)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("cookies.sqlite");
    TestDatabase db(path);
    db.Run(browser_schema::kFirefoxCookiesSchema);
    db.Run("CREATE TABLE visits (id INTEGER PRIMARY KEY, url_id INTEGER)");
    db.Run("INSERT INTO visits (url_id) VALUES (7)");
    TSQLiteDatabase cleaning(path, TSQLiteAccess::ReadWriteWiping);

    RemoveDependentHistory(cleaning, "moz_cookies");

    EXPECT_EQ(CountDependentHistoryLeft(cleaning, "moz_cookies"), 0);
    EXPECT_EQ(cleaning.QueryInt64("SELECT count(*) FROM visits"), 1);
}

} // namespace
