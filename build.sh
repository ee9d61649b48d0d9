#!/usr/bin/env bash
# Build helper.
#   ./build.sh run    build (release) and run the main job: a short vdes session
#   ./build.sh test   build (release, g++) and run every test
#   ./build.sh ci     what CI runs: the tests with g++, with clang++, under ASan + UBSan and under TSan
set -euo pipefail
cd "$(dirname "$0")"

ensure_packages() {
    local missing=()
    while read -r package; do
        [[ -z "$package" || "$package" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done < scripts/debian-packages.txt
    ((${#missing[@]} == 0)) && return 0
    if [[ $(id -u) -eq 0 ]]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

workflow() { cmake --workflow --preset "$1"; }

ensure_packages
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
