#!/usr/bin/env bash
# The comparison table of docs/PERFORMANCE.md: installs the peer libraries (as root), builds the
# release preset and runs the comparison on one core. Extra arguments go to the benchmark.
#   ./scripts/benchmark.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh scripts/debian-packages.txt scripts/benchmark-packages.txt

cmake --preset release >/dev/null
cmake --build --preset release --target des_compare
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)
"${pin[@]}" ./build/release/benchmarks/des_compare --benchmark_min_time=0.5 "$@"
