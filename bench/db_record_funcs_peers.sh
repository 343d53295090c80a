#!/usr/bin/env bash
# The record functions beside PHP 8.2: pages of 100 db_update_record or
# db_create_record calls (bench/db_record_funcs_bench) against PHP with PDO
# SQLite running the same statements, prepared, each call in a transaction
# of its own: the version read, then the UPDATE at that version with the
# compare clause; or the INSERT. CPU microseconds per page of 100 calls;
# they run in turns, several rounds in one run; printed are the median of
# each, the ratio of the medians and the spread of the per-round ratios
# (goal: within 2x of PHP).
#
#   bench/db_record_funcs_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin db_record_funcs_peers db_record_funcs_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
$file = __DIR__ . '/records.db';
@unlink($file);
$db = new PDO('sqlite:' . $file, null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$db->exec('create table people (id integer not null primary key, name varchar(40), _ver integer)');
$db->exec("insert into people values (1, 'Ann', 1)");
$db->exec('create table auto (id integer primary key, label varchar(20))');
$version = $db->prepare('SELECT "_ver" FROM "people" WHERE "id" = ?');
$update = $db->prepare('UPDATE "people" SET "name"=?, "_ver"=? WHERE "id" = ? AND "_ver" = ?'
                     . ' AND ("name"<>? OR "name" IS NULL)');
$insert = $db->prepare('INSERT INTO "auto" ("label") VALUES (?)');
function update_record($db, $version, $update, $id, $name) {
  $db->beginTransaction();
  $version->execute([$id]);
  $current = (int)$version->fetchColumn();
  $version->closeCursor();
  $next = ($current + 1) & 0x7ffffff;
  $update->execute([$name, $next ?: 1, $id, $current, $name]);
  $db->commit();
  return true;
}
measure('db_update_record_100', 5, function () use ($db, $version, $update) {
  $out = '';
  for ($iter = 1; $iter <= 100; ++$iter) { $out .= update_record($db, $version, $update, 1, 'N' . $iter) ? 'true' : 'false'; }
});
measure('db_create_record_100', 5, function () use ($db, $insert) {
  $out = '';
  for ($iter = 1; $iter <= 100; ++$iter) {
    $db->beginTransaction();
    $insert->execute(['L' . $iter]);
    $db->commit();
    $out .= 'true';
  }
});
PHP

peers_rounds "$rounds"
peers_report "$rounds" "CPU microseconds per page of 100 calls (median, min-max); goal: <= 2x PHP" 1
