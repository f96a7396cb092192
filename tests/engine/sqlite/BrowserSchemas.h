/*
 * Holds, as compile-time text, the SQL that builds each browser database a test uses and the rows
 * that stock it, plus one JSON bookmarks document. Databases come in pairs: the schema string
 * creates the tables and the rows string fills them, so the schema must run first on an empty
 * database. The schemas use no IF NOT EXISTS, so running one a second time fails. Each string
 * holds many semicolon-separated statements, which suits sqlite3_exec, since it runs them all,
 * whereas sqlite3_prepare compiles only the first. Being inline constexpr, each array has one
 * definition however many test files include this header.
 */
#pragma once

// The schemas of the browsers' own databases, as `.schema` prints them from profiles the Debian
// packages made (run headless in a temporary home), so the tests clean the tables the browsers
// really have; and rows such as a profile holds after some browsing.

namespace browser_schema {

// places.sqlite of Firefox ESR 153.
inline constexpr char kFirefoxPlacesSchema[] = R"sql(
CREATE TABLE moz_origins ( id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, block_until_ms INTEGER, block_pages_until_ms INTEGER, UNIQUE (prefix, host) );
CREATE TABLE moz_places (   id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_places_extra (  place_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE );
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_visitcount ON moz_places (visit_count);
CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_places_altfrecencyindex ON moz_places (alt_frecency);
CREATE TABLE moz_historyvisits (  id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE TABLE moz_historyvisits_extra (  visit_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT, FOREIGN KEY (visit_id) REFERENCES moz_historyvisits(id) ON   DELETE CASCADE);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_fromindex ON moz_historyvisits (from_visit);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
CREATE TABLE moz_inputhistory (  place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (  id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE TABLE moz_bookmarks_deleted (  guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL DEFAULT 0);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);
CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified);
CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded);
CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
CREATE TABLE moz_keywords (  id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER, post_data TEXT);
CREATE UNIQUE INDEX moz_keywords_placepostdata_uniqueindex ON moz_keywords (place_id, post_data);
CREATE TABLE moz_anno_attributes (  id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (  id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE UNIQUE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
CREATE TABLE moz_items_annos (  id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE UNIQUE INDEX moz_items_annos_itemattributeindex ON moz_items_annos (item_id, anno_attribute_id);
CREATE TABLE moz_meta (key TEXT PRIMARY KEY, value NOT NULL) WITHOUT ROWID ;
CREATE TABLE moz_places_metadata (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, referrer_place_id INTEGER, created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0, typing_time INTEGER NOT NULL DEFAULT 0, key_presses INTEGER NOT NULL DEFAULT 0, scrolling_time INTEGER NOT NULL DEFAULT 0, scrolling_distance INTEGER NOT NULL DEFAULT 0, document_type INTEGER NOT NULL DEFAULT 0, search_query_id INTEGER, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY (referrer_place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY(search_query_id) REFERENCES moz_places_metadata_search_queries(id) ON DELETE CASCADE CHECK(place_id != referrer_place_id) );
CREATE UNIQUE INDEX moz_places_metadata_placecreated_uniqueindex ON moz_places_metadata (place_id, created_at);
CREATE INDEX moz_places_metadata_referrerindex ON moz_places_metadata (referrer_place_id);
CREATE TABLE moz_places_metadata_search_queries ( id INTEGER PRIMARY KEY, terms TEXT NOT NULL UNIQUE );
CREATE TABLE moz_previews_tombstones (   hash TEXT PRIMARY KEY ) WITHOUT ROWID;
CREATE TABLE moz_newtab_story_click (   feature TEXT NOT NULL,   timestamp_s INTEGER NOT NULL,   card_format_enum INTEGER NOT NULL,   position INTEGER NOT NULL,   section_position INTEGER NOT NULL,   feature_value REAL NOT NULL DEFAULT 1 );
CREATE TABLE moz_newtab_story_impression (   feature TEXT NOT NULL,   timestamp_s INTEGER NOT NULL,   card_format_enum INTEGER NOT NULL,   position INTEGER NOT NULL,   section_position INTEGER NOT NULL,   feature_value REAL NOT NULL DEFAULT 1 );
CREATE INDEX moz_newtab_story_click_newtab_click_timestampindex ON moz_newtab_story_click (timestamp_s);
CREATE INDEX moz_newtab_story_impression_newtab_impression_timestampindex ON moz_newtab_story_impression (timestamp_s);
CREATE TABLE moz_newtab_shortcuts_interaction (   id INTEGER PRIMARY KEY,   place_id INTEGER NOT NULL REFERENCES moz_places(id) ON DELETE CASCADE,   event_type INTEGER NOT NULL,   timestamp_s INTEGER NOT NULL,   pinned INTEGER NOT NULL CHECK (pinned IN (0, 1)),   tile_position INTEGER NOT NULL);
CREATE INDEX moz_newtab_shortcuts_interaction_timestampindex ON moz_newtab_shortcuts_interaction (timestamp_s);
CREATE INDEX moz_newtab_shortcuts_interaction_placeidindex ON moz_newtab_shortcuts_interaction (place_id);
)sql";

// cookies.sqlite of Firefox ESR 153.
inline constexpr char kFirefoxCookiesSchema[] = R"sql(
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0, updateTime INTEGER, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
)sql";

// Default/History of Chromium 156.
inline constexpr char kChromiumHistorySchema[] = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,from_visit INTEGER,external_referrer_url TEXT,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,visit_duration INTEGER DEFAULT 0 NOT NULL,incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL,opener_visit INTEGER,originator_cache_guid TEXT,originator_visit_id INTEGER,originator_from_visit INTEGER,originator_opener_visit INTEGER,is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL,visited_link_id INTEGER DEFAULT 0 NOT NULL,app_id TEXT);
CREATE TABLE visit_source(id INTEGER PRIMARY KEY,source INTEGER NOT NULL);
CREATE INDEX visits_url_index ON visits (url);
CREATE INDEX visits_from_index ON visits (from_visit);
CREATE INDEX visits_time_index ON visits (visit_time);
CREATE INDEX visits_originator_id_index ON visits (originator_visit_id);
CREATE TABLE keyword_search_terms (keyword_id INTEGER NOT NULL,url_id INTEGER NOT NULL,term LONGVARCHAR NOT NULL,normalized_term LONGVARCHAR NOT NULL);
CREATE INDEX keyword_search_terms_index1 ON keyword_search_terms (keyword_id, normalized_term);
CREATE INDEX keyword_search_terms_index2 ON keyword_search_terms (url_id);
CREATE INDEX keyword_search_terms_index3 ON keyword_search_terms (term);
CREATE TABLE downloads (id INTEGER PRIMARY KEY,guid VARCHAR NOT NULL,current_path LONGVARCHAR NOT NULL,target_path LONGVARCHAR NOT NULL,start_time INTEGER NOT NULL,received_bytes INTEGER NOT NULL,total_bytes INTEGER NOT NULL,state INTEGER NOT NULL,danger_type INTEGER NOT NULL,interrupt_reason INTEGER NOT NULL,hash BLOB NOT NULL,end_time INTEGER NOT NULL,opened INTEGER NOT NULL,last_access_time INTEGER NOT NULL,transient INTEGER NOT NULL,referrer VARCHAR NOT NULL,site_url VARCHAR NOT NULL,embedder_download_data VARCHAR NOT NULL,tab_url VARCHAR NOT NULL,tab_referrer_url VARCHAR NOT NULL,http_method VARCHAR NOT NULL,by_ext_id VARCHAR NOT NULL,by_ext_name VARCHAR NOT NULL,by_web_app_id VARCHAR NOT NULL,etag VARCHAR NOT NULL,last_modified VARCHAR NOT NULL,mime_type VARCHAR(255) NOT NULL,original_mime_type VARCHAR(255) NOT NULL);
CREATE TABLE downloads_url_chains (id INTEGER NOT NULL,chain_index INTEGER NOT NULL,url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index) );
CREATE TABLE downloads_slices (download_id INTEGER NOT NULL,offset INTEGER NOT NULL,received_bytes INTEGER NOT NULL,finished INTEGER NOT NULL DEFAULT 0,PRIMARY KEY (download_id, offset) );
CREATE TABLE segments (id INTEGER PRIMARY KEY,name VARCHAR,url_id INTEGER NON NULL);
CREATE INDEX segments_name ON segments(name);
CREATE INDEX segments_url_id ON segments(url_id);
CREATE TABLE segment_usage (id INTEGER PRIMARY KEY,segment_id INTEGER NOT NULL,time_slot INTEGER NOT NULL,visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE INDEX segment_usage_time_slot_segment_id ON segment_usage(time_slot, segment_id);
CREATE INDEX segments_usage_seg_id ON segment_usage(segment_id);
CREATE TABLE content_annotations(visit_id INTEGER PRIMARY KEY,visibility_score NUMERIC,floc_protected_score NUMERIC,categories VARCHAR,page_topics_model_version INTEGER,annotation_flags INTEGER NOT NULL,entities VARCHAR,related_searches VARCHAR,search_normalized_url VARCHAR,search_terms LONGVARCHAR,alternative_title VARCHAR,page_language VARCHAR,password_state INTEGER DEFAULT 0 NOT NULL,has_url_keyed_image BOOLEAN NOT NULL);
CREATE TABLE context_annotations(visit_id INTEGER PRIMARY KEY,context_annotation_flags INTEGER NOT NULL,duration_since_last_visit INTEGER,page_end_reason INTEGER,total_foreground_duration INTEGER,browser_type INTEGER DEFAULT 0 NOT NULL,window_id INTEGER DEFAULT -1 NOT NULL,tab_id INTEGER DEFAULT -1 NOT NULL,task_id INTEGER DEFAULT -1 NOT NULL,root_task_id INTEGER DEFAULT -1 NOT NULL,parent_task_id INTEGER DEFAULT -1 NOT NULL,response_code INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE clusters(cluster_id INTEGER PRIMARY KEY AUTOINCREMENT,should_show_on_prominent_ui_surfaces BOOLEAN NOT NULL,label VARCHAR NOT NULL,raw_label VARCHAR NOT NULL,triggerability_calculated BOOLEAN NOT NULL,originator_cache_guid TEXT NOT NULL,originator_cluster_id INTEGER NOT NULL);
CREATE TABLE clusters_and_visits(cluster_id INTEGER NOT NULL,visit_id INTEGER NOT NULL,score NUMERIC DEFAULT 0 NOT NULL,engagement_score NUMERIC DEFAULT 0 NOT NULL,url_for_deduping LONGVARCHAR NOT NULL,normalized_url LONGVARCHAR NOT NULL,url_for_display LONGVARCHAR NOT NULL,interaction_state INTEGER DEFAULT 0 NOT NULL,PRIMARY KEY(cluster_id,visit_id))WITHOUT ROWID;
CREATE INDEX clusters_for_visit ON clusters_and_visits(visit_id);
CREATE TABLE cluster_keywords(cluster_id INTEGER NOT NULL,keyword VARCHAR NOT NULL,type INTEGER NOT NULL,score NUMERIC NOT NULL,collections VARCHAR NOT NULL);
CREATE INDEX cluster_keywords_cluster_id_index ON cluster_keywords(cluster_id);
CREATE TABLE cluster_visit_duplicates(visit_id INTEGER NOT NULL,duplicate_visit_id INTEGER NOT NULL,PRIMARY KEY(visit_id,duplicate_visit_id))WITHOUT ROWID;
CREATE TABLE visited_links(id INTEGER PRIMARY KEY AUTOINCREMENT,link_url_id INTEGER NOT NULL,top_level_url LONGVARCHAR NOT NULL,frame_url LONGVARCHAR NOT NULL,visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE INDEX visited_links_index ON visited_links (link_url_id, top_level_url, frame_url);
CREATE TABLE history_sync_metadata (storage_key INTEGER PRIMARY KEY NOT NULL, value BLOB);
CREATE TABLE journeys (journey_id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, emoji TEXT, overview TEXT, short_overview TEXT, creation_time_micros INTEGER NOT NULL);
CREATE INDEX journeys_creation_time_idx ON journeys (creation_time_micros);
CREATE TABLE journey_history_entries (journey_id TEXT NOT NULL, visit_timestamp_micros INTEGER NOT NULL, PRIMARY KEY (journey_id, visit_timestamp_micros)) WITHOUT ROWID;
CREATE INDEX journey_history_entries_timestamp_idx ON journey_history_entries (visit_timestamp_micros);
CREATE TABLE journey_continuation_queries (id INTEGER PRIMARY KEY, journey_id TEXT NOT NULL, title TEXT NOT NULL, prompt TEXT NOT NULL);
CREATE INDEX journey_continuation_queries_journey_id_idx ON journey_continuation_queries (journey_id);
CREATE TABLE journey_sync_metadata (storage_key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
CREATE INDEX urls_url_index ON urls (url);
)sql";

// Default/Cookies of Chromium 156.
inline constexpr char kChromiumCookiesSchema[] = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,top_frame_site_key TEXT NOT NULL,name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path TEXT NOT NULL,expires_utc INTEGER NOT NULL,is_secure INTEGER NOT NULL,is_httponly INTEGER NOT NULL,last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,is_persistent INTEGER NOT NULL,priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT NULL,source_port INTEGER NOT NULL,last_update_utc INTEGER NOT NULL,source_type INTEGER NOT NULL,has_cross_site_ancestor INTEGER NOT NULL);
CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, has_cross_site_ancestor, name, path, source_scheme, source_port);
)sql";

// In every row that belongs to a visited page; never in what must stay.
inline constexpr char kVisitedMarker[] = "visited-marker";
// In every cookie's value.
inline constexpr char kCookieMarker[] = "cookie-marker";

// A Firefox profile's history: a visited page with everything a visit leaves, and a bookmarked page
// with visits of its own.
inline constexpr char kFirefoxPlacesRows[] = R"sql(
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

// A Chromium profile's history: two visited pages, a search among them, and a download.
inline constexpr char kChromiumHistoryRows[] = R"sql(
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

// Both values start with the cookie marker and end in different digits, so a search can tell the
// two cookies apart. The rows differ in name and host, which keeps them within moz_uniqueid's
// UNIQUE (name, host, path, originAttributes). id is left out, so SQLite assigns the rowid itself,
// giving 1 and 2 in a fresh table. Unlisted columns take the schema's defaults: inBrowserElement,
// sameSite, schemeMap and isPartitionedAttributeSet become 0, and updateTime stays NULL. Neither
// host is visited-marker.example or kept.example, so these cookies share no host with the places
// rows.
inline constexpr char kFirefoxCookiesRows[] = R"sql(
INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, lastAccessed, creationTime, isSecure,
                         isHttpOnly) VALUES
  ('', 'session', 'cookie-marker-firefox-1', '.example.org', '/', 1900000000, 1, 1, 1, 1),
  ('', 'prefs', 'cookie-marker-firefox-2', '.example.net', '/', 1900000000, 1, 1, 0, 0);
)sql";

// Every cookies column is NOT NULL and none has a default, so each insert must name all twenty;
// leaving one out makes SQLite reject the row. encrypted_value gets an empty blob, x'', which
// satisfies NOT NULL, while the readable value column holds the marker. The two rows differ in
// host_key and name, so they pass cookies_unique_index. meta.key is UNIQUE, so the 'version' row
// can go into a database only once.
inline constexpr char kChromiumCookiesRows[] = R"sql(
INSERT INTO meta (key, value) VALUES ('version', '24');
INSERT INTO cookies (creation_utc, host_key, top_frame_site_key, name, value, encrypted_value, path, expires_utc,
                     is_secure, is_httponly, last_access_utc, has_expires, is_persistent, priority, samesite,
                     source_scheme, source_port, last_update_utc, source_type, has_cross_site_ancestor) VALUES
  (1, '.example.org', '', 'session', 'cookie-marker-chromium-1', x'', '/', 1, 1, 1, 1, 1, 1, 1, 0, 2, 443, 1, 0, 0),
  (2, '.example.net', '', 'prefs', 'cookie-marker-chromium-2', x'', '/', 1, 0, 0, 1, 1, 1, 1, 0, 2, 443, 1, 0, 0);
)sql";

// The databases that index a profile's pages by address, in the schemas Firefox ESR and Chromium
// write: an icon for the visited page and for the bookmarked one, and each site's root icon.
inline constexpr char kFirefoxFaviconsSchema[] = R"sql(
CREATE TABLE moz_icons ( id INTEGER PRIMARY KEY, icon_url TEXT NOT NULL, fixed_icon_url_hash INTEGER NOT NULL, width INTEGER NOT NULL DEFAULT 0, root INTEGER NOT NULL DEFAULT 0, color INTEGER, expire_ms INTEGER NOT NULL DEFAULT 0, data BLOB );
CREATE TABLE moz_pages_w_icons ( id INTEGER PRIMARY KEY, page_url TEXT NOT NULL, page_url_hash INTEGER NOT NULL );
CREATE TABLE moz_icons_to_pages ( page_id INTEGER NOT NULL, icon_id INTEGER NOT NULL, expire_ms INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (page_id, icon_id), FOREIGN KEY (page_id) REFERENCES moz_pages_w_icons ON DELETE CASCADE, FOREIGN KEY (icon_id) REFERENCES moz_icons ON DELETE CASCADE ) WITHOUT ROWID;
CREATE INDEX moz_icons_iconurlhashindex ON moz_icons (fixed_icon_url_hash);
CREATE INDEX moz_pages_w_icons_urlhashindex ON moz_pages_w_icons (page_url_hash);
)sql";

inline constexpr char kFirefoxFaviconsRows[] = R"sql(
INSERT INTO moz_icons (id, icon_url, fixed_icon_url_hash, width, root, data) VALUES
  (1, 'https://visited-marker.example/icon.png', 1, 16, 0, 'visited-marker icon'),
  (2, 'https://visited-marker.example/favicon.ico', 2, 16, 1, 'visited-marker root icon'),
  (3, 'https://kept.example/icon.png', 3, 16, 0, 'kept icon'),
  (4, 'https://kept.example/favicon.ico', 4, 16, 1, 'kept root icon');
INSERT INTO moz_pages_w_icons (id, page_url, page_url_hash) VALUES
  (1, 'https://visited-marker.example/page', 1), (2, 'https://kept.example/bookmarked', 2);
INSERT INTO moz_icons_to_pages (page_id, icon_id) VALUES (1, 1), (2, 3);
)sql";

// Pages reach their icons without any FOREIGN KEY clause. icon_mapping.page_url names the page as
// full URL text, its icon_id points at favicons.id, and favicon_bitmaps.icon_id points at the same
// id. Since nothing cascades, deleting a favicons row leaves its mappings and bitmaps in place, so
// each table has to be cleaned on its own. One favicons row can serve many pages.
// icon_mapping_icon_id_idx finds all pages for an icon, and icon_mapping_page_url_idx finds the
// icon for a page.
inline constexpr char kChromiumFaviconsSchema[] = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE icon_mapping(id INTEGER PRIMARY KEY,page_url LONGVARCHAR NOT NULL,icon_id INTEGER);
CREATE INDEX icon_mapping_page_url_idx ON icon_mapping(page_url);
CREATE INDEX icon_mapping_icon_id_idx ON icon_mapping(icon_id);
CREATE TABLE favicons(id INTEGER PRIMARY KEY,url LONGVARCHAR NOT NULL,icon_type INTEGER DEFAULT 1);
CREATE INDEX favicons_url ON favicons(url);
CREATE TABLE favicon_bitmaps(id INTEGER PRIMARY KEY,icon_id INTEGER NOT NULL,last_updated INTEGER DEFAULT 0,image_data BLOB,width INTEGER DEFAULT 0,height INTEGER DEFAULT 0,last_requested INTEGER DEFAULT 0);
CREATE INDEX favicon_bitmaps_icon_id ON favicon_bitmaps(icon_id);
)sql";

// Favicon 1 serves two pages, the visited page and its search URL, while favicon 2 serves only the
// kept bookmarked page. These page URLs are the ones kChromiumHistoryRows puts in urls, and the
// last is the one kChromiumBookmarks holds. Removing the two marked pages' mappings therefore
// leaves favicon 1 with none, while favicon 2 still has one. Of the bitmaps, only bitmap 1, which
// belongs to favicon 1, holds the marker. Unlisted columns take their defaults: icon_type becomes
// 1, and last_updated and last_requested become 0.
inline constexpr char kChromiumFaviconsRows[] = R"sql(
INSERT INTO meta (key, value) VALUES ('version', '8');
INSERT INTO favicons (id, url) VALUES (1, 'https://visited-marker.example/favicon.ico'),
  (2, 'https://kept.example/favicon.ico');
INSERT INTO icon_mapping (id, page_url, icon_id) VALUES (1, 'https://visited-marker.example/page', 1),
  (2, 'https://visited-marker.example/search?q=visited-marker', 1), (3, 'https://kept.example/bookmarked', 2);
INSERT INTO favicon_bitmaps (id, icon_id, image_data, width, height) VALUES (1, 1, 'visited-marker bitmap', 16, 16),
  (2, 2, 'kept bitmap', 16, 16);
)sql";

// top_sites uses url as a TEXT PRIMARY KEY, which is not a rowid alias, so a second row for the
// same URL fails rather than replacing the first. Every column is NOT NULL with no default, so
// each insert must give url, url_rank, title and redirects.
inline constexpr char kChromiumTopSitesSchema[] = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE top_sites(url TEXT NOT NULL PRIMARY KEY,url_rank INTEGER NOT NULL,title TEXT NOT NULL,redirects TEXT NOT NULL);
)sql";

// The one top site is the visited page at url_rank 0, and its url, title and redirects all carry
// the marker, so no row here has to stay. kept.example has no entry. meta gets only a 'version'
// row, and its UNIQUE key allows that row once.
inline constexpr char kChromiumTopSitesRows[] = R"sql(
INSERT INTO meta (key, value) VALUES ('version', '5');
INSERT INTO top_sites (url, url_rank, title, redirects) VALUES
  ('https://visited-marker.example/page', 0, 'visited-marker title', 'https://visited-marker.example/page');
)sql";

// Chromium keeps its bookmarks in a file of their own beside the history.
inline constexpr char kChromiumBookmarks[] = R"json({"roots": {"bookmark_bar": {"children": [
  {"name": "Kept bookmark", "type": "url", "url": "https://kept.example/bookmarked"}], "type": "folder"},
  "other": {"children": [], "type": "folder"}}, "version": 1})json";

} // namespace browser_schema
