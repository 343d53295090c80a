#!/usr/bin/env bash
# The engine's password hash, SHA-256 and Blowfish beside their peers, in
# rounds that take turns (so a load that comes and goes falls on all of
# them): the password hash at cost 80 beside python3-bcrypt at cost 10 (the
# same 1024 rounds of the key schedule), SHA-256 of 64 MB beside sha256sum
# and `openssl dgst -sha256`, Blowfish over 64 MB beside `openssl speed -evp
# bf-cbc` (OpenSSL's legacy provider). All figures are CPU time; each ratio
# is ours/peer per round, shown as the median and the spread over the rounds.
#
#   bench/crypto_peers.sh [build directory] [rounds]     (defaults: build, 5)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
rounds="${2:-5}"
bench="$build/bench/crypto_bench"
# Debian's python3, where python3-bcrypt lives (not one a PATH may put first).
python=/usr/bin/python3
for tool in "$python" sha256sum openssl; do
  command -v "$tool" > /dev/null || { echo "crypto_peers: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
"$python" -c 'import bcrypt' 2> /dev/null || { echo "crypto_peers: python3-bcrypt is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$bench" ] || { echo "crypto_peers: $bench is missing (make bench)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c $((64 << 20)) /dev/urandom > "$work/data"

"$python" - "$bench" "$work/data" "$rounds" <<'EOF'
import json, resource, statistics, subprocess, sys, time
import bcrypt

bench, data, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
MB64 = 64 << 20

def ours(name):
    """CPU milliseconds per iteration of one benchmark of crypto_bench."""
    out = subprocess.run([bench, f"--benchmark_filter=^{name}$", "--benchmark_format=json",
                          "--benchmark_min_time=1"], check=True, capture_output=True, text=True).stdout
    run = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["cpu_time"] * scale

def child_cpu_ms(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1e3

def python_bcrypt_ms(hashes=8):
    salt = bcrypt.gensalt(rounds=10)
    start = time.process_time()
    for _ in range(hashes):
        bcrypt.hashpw(b"Kq7#mZ2w", salt)
    return (time.process_time() - start) * 1e3 / hashes

def openssl_bf_cbc_ms():
    out = subprocess.run(["openssl", "speed", "-provider", "legacy", "-provider", "default", "-evp", "bf-cbc",
                          "-seconds", "2", "-bytes", "65536", "-mr"], check=True, capture_output=True, text=True).stdout
    rate = float([line for line in out.splitlines() if line.startswith("+F:")][0].split(":")[3])  # bytes/s
    return MB64 / rate * 1e3

rows = [  # what, ours, peer, goal (ratio at most; None: for reference)
    ("password hash, cost 80", lambda: ours("BM_HashPasswordCost80"), "python3-bcrypt cost 10", python_bcrypt_ms, 1.2),
    ("SHA-256 of 64 MB", lambda: ours("BM_Sha256Of64MB"), "sha256sum", lambda: child_cpu_ms(["sha256sum", data]), 1.0),
    ("SHA-256 of 64 MB", lambda: ours("BM_Sha256Of64MB"), "openssl dgst -sha256",
     lambda: child_cpu_ms(["openssl", "dgst", "-sha256", data]), None),
    ("Blowfish of 64 MB", lambda: ours("BM_BlowfishEncrypt64MB"), "openssl speed bf-cbc", openssl_bf_cbc_ms, 1.3),
]
results = [([], []) for _ in rows]
for round_number in range(rounds):
    for (what, mine, peer, theirs, goal), (ours_ms, peer_ms) in zip(rows, results):
        ours_ms.append(mine())
        peer_ms.append(theirs())
    print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

print(f"{rounds} rounds, CPU time; other work on this machine makes the figures noisy, so read the spread too.")
print(f"{'what':<24}{'ours ms':>10}  {'peer':<24}{'peer ms':>10}{'ratio':>8}  {'spread':<14}goal")
for (what, _, peer, _, goal), (ours_ms, peer_ms) in zip(rows, results):
    ratios = [a / b for a, b in zip(ours_ms, peer_ms)]
    median = statistics.median(ratios)
    verdict = "reference" if goal is None else (f"<= {goal} " + ("met" if median <= goal else "MISSED"))
    print(f"{what:<24}{statistics.median(ours_ms):>10.1f}  {peer:<24}{statistics.median(peer_ms):>10.1f}"
          f"{median:>8.2f}  {min(ratios):.2f}..{max(ratios):.2f}    {verdict}")
EOF
