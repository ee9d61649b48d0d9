#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The memory residue tests under many stack layouts: each test in a process of its own (as CTest
# runs it), started through program paths of several lengths and with environments of several
# sizes, since what a search finds in dead stack depends on where the stack's frames fall.
#   [RESIDUE_TESTS=GTEST_FILTER] memory_residue_layouts.sh TEST_BINARY [ENGINE...]
set -euo pipefail
binary=$(realpath "$1")
shift
engines=("${@:-}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t tests < <("$binary" --gtest_list_tests --gtest_filter="${RESIDUE_TESTS:-*}" | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | grep -v '^MemoryResidueSearch')
(( ${#tests[@]} > 0 )) || { echo "no tests listed by $binary" >&2; exit 1; }

# Program paths of 1, 40 and 160 characters more, and environments 0 to 120 bytes larger in steps
# that are not multiples of 16: every alignment of the stack's top is met.
paths=("$binary")
for extra in 40 160; do
    folder="$work/$(printf 'p%.0s' $(seq "$extra"))"
    mkdir -p "$folder"
    ln -s "$binary" "$folder/t"
    paths+=("$folder/t")
done
runs=0 failures=0
for engine in "${engines[@]}"; do
    for path in "${paths[@]}"; do
        for pad in 0 7 24 57 120; do
            filler=$(head -c "$pad" /dev/zero | tr '\0' x)
            for test in "${tests[@]}"; do
                runs=$((runs + 1))
                if ! out=$(env ${engine:+DES_ENGINE=$engine} LAYOUT_FILLER="$filler" "$path" --gtest_filter="$test" 2>&1); then
                    failures=$((failures + 1))
                    echo "FAILED: $test engine=${engine:-default} path+${#path} env+$pad" >&2
                    grep -E 'Which is: \{ "' <<<"$out" >&2 || true
                elif grep -q '\[  SKIPPED \]' <<<"$out"; then
                    runs=$((runs - 1))
                fi
            done
        done
    done
done
echo "$runs runs, $failures failed"
((failures == 0))
