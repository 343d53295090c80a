#!/usr/bin/env bash
# JSON and CSV beside PHP 8.2 and python3 on the same texts: json_decode()
# of a 1 MB document of mixed nesting, json_encode() of what it gives, and
# str_getcsv() over the lines of a 1 MB file (python3: json.loads,
# json.dumps, csv.reader), against bench/json_csv_bench. Each runs in turns,
# several rounds in one run, CPU microseconds per call; printed are the
# medians, the ratio of the medians and the spread of the per-round ratios.
#
#   bench/json_csv_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin json_csv_peers json_csv_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
$json = '[';
for ($i = 0; strlen($json) < 1048576; ++$i) {
  if ($i) { $json .= ','; }
  $json .= "{\"id\":$i,\"name\":\"item $i \\\"quoted\\\" \\u00e9\",\"price\":$i.25,\"ok\":true,"
         . "\"none\":null,\"tags\":[\"a\",\"b\",\"c\"],\"nested\":{\"x\":[$i,{\"y\":\"z\",\"w\":[1,2,[3]]}]}}";
}
$json .= ']';
$csv = "id,name,note,price\n";
for ($i = 0; strlen($csv) < 1048576; ++$i) { $csv .= "$i,item $i,\"a, \"\"quoted\"\" note\",$i.50\n"; }
$value = json_decode($json);
measure('json_decode', 20, function () use ($json) { $v = json_decode($json); });
measure('json_encode', 20, function () use ($value) { $t = json_encode($value); });
measure('csv_decode', 20, function () use ($csv) {
  $rows = [];
  foreach (explode("\n", rtrim($csv, "\n")) as $line) { $rows[] = str_getcsv($line); }
});
PHP

cat > "$work/peer.py" <<'PY'
import csv, io, json, resource
def cpu_ns():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return (usage.ru_utime + usage.ru_stime) * 1e9
def measure(name, runs, work):
    start = cpu_ns()
    for _ in range(runs): work()
    print(f"{name} {(cpu_ns() - start) / runs / 1e3:.3f}")
parts, size, i = ['['], 1, 0
while size < 1048576:
    piece = ('' if i == 0 else ',') + f'{{"id":{i},"name":"item {i} \\"quoted\\" \\u00e9","price":{i}.25,"ok":true,' \
            f'"none":null,"tags":["a","b","c"],"nested":{{"x":[{i},{{"y":"z","w":[1,2,[3]]}}]}}}}'
    parts.append(piece); size += len(piece); i += 1
text = ''.join(parts) + ']'
lines, size, i = ['id,name,note,price\n'], 19, 0
while size < 1048576:
    line = f'{i},item {i},"a, ""quoted"" note",{i}.50\n'
    lines.append(line); size += len(line); i += 1
data = ''.join(lines)
value = json.loads(text)
measure('json_decode', 20, lambda: json.loads(text))
measure('json_encode', 20, lambda: json.dumps(value))
measure('csv_decode', 20, lambda: list(csv.reader(io.StringIO(data))))
PY

for round in $(seq "$rounds"); do python3 "$work/peer.py" >> "$work/python"; done
peers_rounds "$rounds"
peers_report "$rounds" "CPU us per call (median, min-max); goals: each <= 2x PHP"
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
python = {}
for line in open(f"{work}/python"):
    name, value = line.split()
    python.setdefault(name, []).append(float(value))
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        python.setdefault("ours " + run["name"], []).append(run["cpu_time"])
for name in ("json_decode", "json_encode", "csv_decode"):
    theirs, ours = python[name], python["ours " + name]
    print(f"  {name:<12} python3 {statistics.median(theirs):10.3f} ({min(theirs):.3f}-{max(theirs):.3f})"
          f"  ours/python3 {statistics.median(ours) / statistics.median(theirs):5.2f}")
PY
