#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vdes interrupted mid-file: with its input a FIFO that has delivered part of the data and then
# stalls, SIGINT and SIGTERM must end it with 130 and 143, remove its temporary file and leave an
# existing target as it was.
#   vdes_interrupt_test.sh VDES
set -euo pipefail
# Job control: without it the shell starts background commands with SIGINT ignored, and vdes keeps
# a signal that was ignored at its start ignored, as nohup expects.
set -m
vdes=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/vdes-interrupt-XXXXXX")
trap 'rm -rf "$dir"' EXIT
export VDES_INTERRUPT_TEST_KEY="interrupt test key"
failures=0
fail() { echo "FAIL ($1): $2" >&2; failures=$((failures + 1)); }

for sig in INT TERM; do
    expected=$((128 + $(kill -l "$sig")))
    printf 'old contents' >"$dir/target"
    mkfifo "$dir/in"
    # 128 KiB of data, then the writer keeps the FIFO open without writing. The marker appears once
    # the tool has read at least 64 KiB (what the pipe holds): it is at work, its output open.
    (head -c 131072 /dev/urandom; : >"$dir/fed"; exec sleep 60) >"$dir/in" &
    feeder=$!
    "$vdes" encrypt -q -k env:VDES_INTERRUPT_TEST_KEY --iv 12345678 -i "$dir/in" -o "$dir/target" &
    tool=$!
    for _ in $(seq 200); do
        [[ -e $dir/fed ]] && break
        sleep 0.05
    done
    [[ -e $dir/fed ]] || fail "$sig" "the input was not read"
    sleep 0.2
    kill -s "$sig" "$tool"
    rc=0
    wait "$tool" || rc=$?
    kill "$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
    [[ $rc -eq $expected ]] || fail "$sig" "exit status $rc, expected $expected"
    [[ $(cat "$dir/target") == "old contents" ]] || fail "$sig" "the target was changed"
    rm -f "$dir/in" "$dir/fed"
    leftovers=$(ls -A "$dir" | grep -v '^target$' || true)
    [[ -z $leftovers ]] || fail "$sig" "left behind: $leftovers"
    echo "SIG$sig: exit $rc, target kept, no temporary file left"
done
exit $((failures > 0))
