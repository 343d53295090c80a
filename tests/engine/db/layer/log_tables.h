// The tables of the request and query logs, as an application creates them
// on SQLite and on PostgreSQL, for the tests of their writers.
#pragma once

inline constexpr const char* kSqliteReqlogString =
    "CREATE TABLE reqlog_string (reqlog_string_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "string VARCHAR(900) NOT NULL UNIQUE)";
inline constexpr const char* kPostgresReqlogString =
    "CREATE TABLE reqlog_string (reqlog_string_id SERIAL PRIMARY KEY, string VARCHAR(900) NOT NULL UNIQUE)";

// The same on both.
inline constexpr const char* kReqlogRow =
    "CREATE TABLE reqlog_row (tstamp TIMESTAMP, hostaddr_id INTEGER, hostname_id INTEGER, identity_id INTEGER, "
    "servername_id INTEGER, script_id INTEGER, useragent_id INTEGER, path_id INTEGER, query_id INTEGER, "
    "referer_path_id INTEGER, referer_query_id INTEGER, logtag_id INTEGER, httpstatus SMALLINT, errlevel SMALLINT, "
    "method SMALLINT, bytes_input INTEGER, bytes_generated INTEGER, bytes_output INTEGER, duration INTEGER, "
    "kernel_time INTEGER, user_time INTEGER, db_wait_time INTEGER, threadid INTEGER, aborted SMALLINT, "
    "gzipped SMALLINT, chunked SMALLINT, keepalive SMALLINT)";
inline constexpr const char* kQuerylog =
    "CREATE TABLE querylog (tstamp TIMESTAMP, duration INTEGER, query TEXT, location TEXT, req_started TIMESTAMP)";
