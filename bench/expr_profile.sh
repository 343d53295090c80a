#!/usr/bin/env bash
# Where one warm evaluation of each expression spends its instructions: runs
# bench/expr_bench under callgrind, one expression at a time, and prints per
# evaluation the instructions of the whole loop body and the functions that
# cost the most themselves. Instruction counts do not depend on the load of
# the machine, so they show a change that a time measurement would hide.
#
#   bench/expr_profile.sh [build directory] [expression ...]
#     (default: build; lookup member arithmetic concatenation comparison call assignment)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
bench="$build/bench/expr_bench"
expressions=("$@")
[ ${#expressions[@]} -gt 0 ] || expressions=(lookup member arithmetic concatenation comparison call assignment)
for tool in valgrind callgrind_annotate python3; do
  command -v "$tool" > /dev/null || { echo "expr_profile: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "expr_profile: $bench is missing (make bench)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for expression in "${expressions[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$expression.out" "$bench" \
    --benchmark_filter="^warm/$expression/threads:1\$" --benchmark_min_time=0.2 > /dev/null 2>&1
  # From the work directory: where it finds the sources, the annotation
  # leaves callers out of its tree.
  (
    cd "$work"
    callgrind_annotate --inclusive=yes "$expression.out" > "$expression.inclusive" 2> /dev/null
    callgrind_annotate --tree=caller "$expression.out" > "$expression.callers" 2> /dev/null
    callgrind_annotate "$expression.out" > "$expression.self" 2> /dev/null
  )
done

python3 - "$work" "${expressions[@]}" <<'EOF'
import re, sys
work, expressions = sys.argv[1], sys.argv[2:]
LOOP = "(anonymous namespace)::Evaluate(benchmark::State&, char const*, bool)"
ROW = re.compile(r"^\s*([\d,]+) \([ \d.]+%\)\s+(\S.*)$")

def count(text):
    return int(text.replace(",", ""))

def function_of(location):
    # "file:function [object]" -> "function"
    name = location.split(" [")[0]
    return name.split(":", 1)[1] if ":" in name else name

def table(path, inclusive=False):
    # The function table of an annotation: cost per function. Self costs of
    # a function's parts inlined elsewhere fold into it; an inclusive cost is
    # the function's own entry, the largest.
    costs, started = {}, False
    for line in open(path):
        if line.startswith("Ir") and "file:function" in line:
            started = True
        elif started and not line.strip().startswith("-"):
            row = ROW.match(line)
            if not row:
                if costs:
                    break
                continue
            name = function_of(row.group(2))
            cost = count(row.group(1))
            costs[name] = max(costs.get(name, 0), cost) if inclusive else costs.get(name, 0) + cost
    return costs

for expression in expressions:
    # Evaluations: the loop's calls of the parse, from the block of the
    # parse's callers.
    evaluations = 0
    for block in open(f"{work}/{expression}.callers").read().split("\n\n"):
        lines = block.strip().splitlines()
        if not any("*  " in line and "ZenLexer::Parse(char const*) [" in line for line in lines):
            continue
        for line in lines:
            calls = re.search(r"\(([\d,]+)x\)", line)
            if "< " in line and LOOP in line and calls:
                evaluations = count(calls.group(1))
    total = table(f"{work}/{expression}.inclusive", inclusive=True).get(LOOP, 0)
    if evaluations == 0 or total == 0:
        print(f"{expression}: no measurement (is the benchmark built?)")
        continue
    own = table(f"{work}/{expression}.self")
    print(f"== {expression}: {total / evaluations:.0f} instructions per evaluation ({evaluations} evaluations)")
    for name, cost in sorted(own.items(), key=lambda item: -item[1])[:12]:
        per = cost / evaluations
        if per >= 5:
            print(f"  {per:7.0f}  {name[:110]}")
EOF
