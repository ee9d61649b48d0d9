#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The comparison table and chart of docs/PERFORMANCE.md: installs the peer libraries (as root), builds the
# release preset and runs the comparison pinned to one core. Extra arguments go to the benchmark.
#   ./scripts/benchmark.sh [--core N] [benchmark arguments...]
# The core is --core N, else BENCH_CORE, else the last one this process may run on (core 0 takes
# most of the machine's interrupts).
set -euo pipefail
cd "$(dirname "$0")/.."

core="${BENCH_CORE:-}"
if [[ "${1:-}" == --core ]]; then
    [[ $# -ge 2 ]] || { echo "benchmark.sh: --core needs a core number" >&2; exit 2; }
    core=$2
    shift 2
fi
if [[ -z "$core" ]]; then
    allowed=$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status 2>/dev/null || true)
    core=${allowed##*[,-]}
fi
[[ -z "$core" || "$core" =~ ^[0-9]+$ ]] || { echo "benchmark.sh: not a core number: $core" >&2; exit 2; }

scripts/ensure-packages.sh scripts/debian-packages.txt scripts/benchmark-packages.txt

cmake --preset release >/dev/null
cmake --build --preset release --target des_compare
pin=()
[[ -n "$core" ]] && command -v taskset >/dev/null && pin=(taskset -c "$core")
echo "des_compare on core ${core:-(any)}"
# Best of three repetitions, interleaved, so that a busy moment of the machine slows one of them.
# The results also as JSON, from which the chart of docs/PERFORMANCE.md is drawn.
json=build/release/benchmarks/des_compare.json
"${pin[@]}" ./build/release/benchmarks/des_compare --benchmark_min_time=0.5 --benchmark_repetitions=3 \
    --benchmark_enable_random_interleaving=true --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 scripts/plot-benchmark.py "$json" docs/performance.svg
echo "chart: docs/performance.svg"
