#!/usr/bin/env bash
# Runs the most complete part of Kestro that exists, on the demo configuration
# in examples/.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -x "$build/service/kestro" ]; then
  export KESTRO_REGISTRY_CONFIG="$root/examples/registry.reg"
  export KESTRO_REGISTRY_STATE="${KESTRO_DEMO_STATE:-$root/$build/demo-state.reg}"
  exec "$build/service/kestro" interactive Kestro
fi
echo "Kestro's service is not built yet; the foundation libraries and their tests are."
echo "Run 'make test' to exercise them."
