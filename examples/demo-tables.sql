-- The demo application's tables, made by scripts/run-demo.sh through the
-- demo's data source with isql, which takes one statement per line.
CREATE TABLE IF NOT EXISTS received_file (id INTEGER PRIMARY KEY, name TEXT NOT NULL, size INTEGER NOT NULL, received TEXT NOT NULL DEFAULT (datetime('now', 'localtime')), first_line TEXT, content BLOB)
CREATE TABLE IF NOT EXISTS note (id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL REFERENCES received_file (id), body TEXT NOT NULL, created TEXT NOT NULL DEFAULT (datetime('now', 'localtime')))
