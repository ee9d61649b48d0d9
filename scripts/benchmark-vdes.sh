#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vdes on a large file against a plain copy with 64 KiB calls (dd bs=64k), in one run: the same
# file on tmpfs, the copy and each vdes command taken in turn, each figure the median of RUNS.
# Prints the wall seconds and the speed of vdes as a share of the copy's (1.00 = as fast).
#   ./scripts/benchmark-vdes.sh [VDES]
# Environment: RUNS (default 7), SIZE_MIB (default 256), CPUS (taskset list, default: none),
# BENCH_DIR (default /dev/shm).
set -euo pipefail
cd "$(dirname "$0")/.."

vdes=${1:-}
if [[ -z $vdes ]]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target vdes >/dev/null
    vdes=./build/release/tools/vdes/vdes
fi
runs=${RUNS:-7}
size_mib=${SIZE_MIB:-256}
dir=$(mktemp -d "${BENCH_DIR:-/dev/shm}/vdes-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")

export VDES_BENCH_KEY=0123456789ABCDEF
key=(--key-hex env:VDES_BENCH_KEY --iv-hex FEDCBA9876543210 -q)
head -c $((size_mib << 20)) /dev/urandom >"$dir/plain"
for mode in ecb cbc; do "$vdes" encrypt -m "$mode" "${key[@]}" -i "$dir/plain" -o "$dir/$mode"; done

# Seconds of one run of the command.
seconds() {
    local start=$EPOCHREALTIME
    "${pin[@]}" "$@"
    local end=$EPOCHREALTIME
    echo "$end $start" | awk '{ printf "%.4f\n", $1 - $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%s MiB on %s, %s runs each, medians\n' "$size_mib" "$(df --output=fstype "$dir" | tail -1)" "$runs"
printf '%-22s %10s %10s %14s\n' command "vdes s" "copy s" "speed vs copy"
for job in "decrypt ecb" "decrypt cbc" "encrypt ecb" "encrypt cbc"; do
    read -r command mode <<<"$job"
    input=$dir/$mode
    [[ $command == encrypt ]] && input=$dir/plain
    vdes_times=() copy_times=()
    for ((i = 0; i < runs; i++)); do  # in turn, so that a drift of the machine hits both
        copy_times+=("$(seconds dd if="$input" of="$dir/copy" bs=64k status=none)")
        vdes_times+=("$(seconds "$vdes" "$command" -m "$mode" "${key[@]}" -i "$input" -o "$dir/out")")
    done
    [[ $command == decrypt ]] && cmp -s "$dir/out" "$dir/plain"
    v=$(printf '%s\n' "${vdes_times[@]}" | median)
    c=$(printf '%s\n' "${copy_times[@]}" | median)
    printf '%-22s %10s %10s %13.2fx\n' "vdes $command -m $mode" "$v" "$c" "$(echo "$c $v" | awk '{ print $1 / $2 }')"
done
