#!/usr/bin/env bash
# Build helper.
#   ./build.sh run    build (release) what the main job needs and run it: a short vdes session
#   ./build.sh test   build (release, g++) and run every test
#   ./build.sh ci     what CI runs: the tests with g++, with clang++, under ASan + UBSan and under TSan
#   ./build.sh arm64  cross-build for 64-bit ARM (g++) and run every test under qemu-user
# ctest runs CTEST_PARALLEL_LEVEL tests at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"

usage() { sed -n '2,7s/^# \{0,1\}//p' "$0" >&2; exit 2; }
workflow() { cmake --workflow --preset "$1"; }

case "${1:-}" in
    run | test | ci | arm64) ;;
    *) usage ;;
esac
(($# == 1)) || usage
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

lists=(scripts/debian-packages.txt)
[[ "$1" == run ]] || lists+=(scripts/interop-packages.txt)  # the producers the interop tests run
scripts/ensure-packages.sh "${lists[@]}"
case "$1" in
    run)
        cmake --preset release >/dev/null
        cmake --build --preset release --target vdes
        scripts/vdes-demo.sh build/release/tools/vdes/vdes
        ;;
    test) workflow release ;;
    ci)
        workflow release
        workflow clang
        workflow asan
        workflow tsan
        ;;
    arm64)
        scripts/setup-arm64-cross.sh
        workflow arm64
        ;;
esac
