#!/usr/bin/env bash
# Runs the most complete part of Kestro that exists, on the demo configuration
# in examples/.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)

export KESTRO_REGISTRY_CONFIG="$root/examples/registry.reg"
export KESTRO_REGISTRY_STATE="${KESTRO_DEMO_STATE:-$root/$build/demo-state.reg}"
service_key='HKEY_LOCAL_MACHINE\SOFTWARE\Tuvik Software\Kestro'

if [ -x "$build/service/kestro" ]; then
  inbox=$("$build/service/kestro-reg" get "$service_key\\Inbox" directory)
  mkdir -p "$inbox"
  echo "Kestro runs on examples/registry.reg: drop files into $inbox;"
  echo "each is delivered to \"null\" and moved to /tmp/kestro-demo/done/<year>/<month>. Ctrl+C stops it."
  exec "$build/service/kestro" interactive Kestro
fi
if [ -x "$build/service/kestro-reg" ]; then
  echo "Kestro's service is not built yet. Its demo configuration, as the registry store reads it"
  echo "(kestro-reg export '$service_key'):"
  echo
  exec "$build/service/kestro-reg" export "$service_key"
fi
echo "Kestro's service is not built yet; the foundation libraries and their tests are."
echo "Run 'make test' to exercise them."
