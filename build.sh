#!/usr/bin/env bash
# Build helper.
#   ./build.sh run    build (release) and run the main job: a short vdes session
#   ./build.sh test   build (release, g++) and run every test
#   ./build.sh ci     what CI runs: the tests with g++, with clang++, under ASan + UBSan and under TSan
set -euo pipefail
cd "$(dirname "$0")"

workflow() { cmake --workflow --preset "$1"; }

scripts/ensure-packages.sh scripts/debian-packages.txt
case "${1:-}" in
    run)
        cmake --preset release >/dev/null
        cmake --build --preset release
        scripts/vdes-demo.sh build/release/tools/vdes/vdes
        ;;
    test) workflow release ;;
    ci)
        workflow release
        workflow clang
        workflow asan
        workflow tsan
        ;;
    *)
        sed -n '2,5p' "$0" >&2
        exit 2
        ;;
esac
