#!/usr/bin/env bash
# crypt::rsa_sign and crypt::rsa_verify on 2048-bit key text blocks (a key
# text imported once is kept; rsa_sign_fresh imports its key on every call)
# beside `openssl speed rsa2048` (one key, set up once), in rounds that take turns so a load that comes and goes falls
# on both. Figures are CPU microseconds per operation; each ratio is
# ours/OpenSSL per round, shown as the median and the spread over the rounds.
#
#   bench/crypt_funcs_peers.sh [build directory] [rounds]     (defaults: build, 5)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
rounds="${2:-5}"
bench="$build/bench/crypt_funcs_bench"
command -v openssl > /dev/null || { echo "crypt_funcs_peers: openssl is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$bench" ] || { echo "crypt_funcs_peers: $bench is missing (make bench)" >&2; exit 1; }

/usr/bin/python3 - "$bench" "$rounds" <<'PY'
import json, statistics, subprocess, sys

bench, rounds = sys.argv[1], int(sys.argv[2])

def ours():
    """CPU microseconds per call of rsa_sign and rsa_verify."""
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=1"], check=True,
                         capture_output=True, text=True).stdout
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    return {run["name"]: run["cpu_time"] * scale[run["time_unit"]] for run in json.loads(out)["benchmarks"]}

def openssl():
    """Microseconds per signature and per verification of `openssl speed rsa2048`."""
    out = subprocess.run(["openssl", "speed", "-seconds", "2", "-mr", "rsa2048"], check=True,
                         capture_output=True, text=True).stdout
    fields = [line for line in out.splitlines() if line.startswith("+F2:")][0].split(":")
    return {"rsa_sign": 1e6 / float(fields[3]), "rsa_verify": 1e6 / float(fields[4])}

goals = {"rsa_sign": 1.5, "rsa_verify": None, "rsa_sign_fresh": None}
# OpenSSL's figure each of ours is set beside.
peers = {"rsa_sign": "rsa_sign", "rsa_verify": "rsa_verify", "rsa_sign_fresh": "rsa_sign"}
samples = {name: ([], []) for name in goals}
for round_number in range(rounds):
    mine, theirs = ours(), openssl()
    for name, (ours_us, peer_us) in samples.items():
        ours_us.append(mine[name])
        peer_us.append(theirs[peers[name]])
    print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

print(f"{rounds} rounds, CPU time; other work on this machine makes the figures noisy, so read the spread too.")
print(f"{'what':<16}{'ours us':>10}{'openssl us':>12}{'ratio':>8}  {'spread':<14}goal")
for name, (ours_us, peer_us) in samples.items():
    ratios = [a / b for a, b in zip(ours_us, peer_us)]
    median = statistics.median(ratios)
    goal = goals[name]
    verdict = "reference" if goal is None else (f"<= {goal} " + ("met" if median <= goal else "MISSED"))
    print(f"{name:<16}{statistics.median(ours_us):>10.1f}{statistics.median(peer_us):>12.1f}{median:>8.2f}  "
          f"{min(ratios):.2f}..{max(ratios):.2f}    {verdict}")
PY
