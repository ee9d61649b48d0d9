#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Build helper.
#   ./build.sh run    build (release) what the main job needs and run it: a short vdes session
#   ./build.sh test   build (release, g++) and run every test
#   ./build.sh ci     what CI runs: the tests with g++, with clang++, under ASan + UBSan and under TSan
#   ./build.sh arm64  cross-build for 64-bit ARM (g++) and run every test under qemu-user
#   ./build.sh deb    the Debian packages (debian/) into build/deb/, checked by lintian
# ctest runs CTEST_PARALLEL_LEVEL tests at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"

usage() { sed -n '3,9s/^# \{0,1\}//p' "$0" >&2; exit 2; }
workflow() { cmake --workflow --preset "$1"; }

case "${1:-}" in
    run | test | ci | arm64 | deb) ;;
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
    deb)
        scripts/ensure-packages.sh scripts/debian-packages-deb.txt
        # The version the changelog gives the packages is the project's own.
        version=$(sed -n 's/^project(varo_des VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
        packaged=$(dpkg-parsechangelog -S Version)
        [[ ${packaged%%-*} == "$version" ]] || { echo "debian/changelog gives $packaged, the project is $version" >&2; exit 1; }
        # Built from a copy of the tree (tracked and new files, nothing ignored): dpkg-buildpackage
        # writes the packages beside the folder it builds in, here build/deb/.
        rm -rf build/deb && mkdir -p build/deb/source
        git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
            tar --null -T - -cf - | tar -xf - -C build/deb/source
        (cd build/deb/source && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc >../build.log 2>&1) ||
            { tail -40 build/deb/build.log; exit 1; }
        rm -rf build/deb/source
        # lintian keeps caches in its TMPDIR and leaves them there: a folder of its own, removed after.
        lintian_tmp=$(mktemp -d "${TMPDIR:-/tmp}/lintian.XXXXXX")
        status=0
        TMPDIR=$lintian_tmp lintian --fail-on error,warning --info build/deb/*.changes || status=$?
        rm -rf "$lintian_tmp"
        [[ $status == 0 ]] || exit "$status"
        ls build/deb/*.deb
        ;;
esac
