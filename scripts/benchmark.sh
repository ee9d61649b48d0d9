#!/usr/bin/env bash
# The comparison table of docs/PERFORMANCE.md: installs the peer libraries (as root), builds the
# release preset and runs the comparison on one core. Extra arguments go to the benchmark.
#   ./scripts/benchmark.sh
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for list in scripts/debian-packages.txt scripts/benchmark-packages.txt; do
    while read -r package; do
        [[ -z "$package" || "$package" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done < "$list"
done
if ((${#missing[@]} > 0)); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release --target des_compare
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)
"${pin[@]}" ./build/release/benchmarks/des_compare --benchmark_min_time=0.5 "$@"
