#!/bin/bash
# SPDX-License-Identifier: MIT
# RUNPATHs of the build tree (the README runs the tools from there).
#   runpath_test.sh BUILD PLANT FILE...
# Every ELF file under BUILD (the install tests' prefix and builds left out: they check their
# own): each RUNPATH or RPATH entry is an absolute folder or starts with
# $ORIGIN; an empty entry (the loader reads it as the current folder) or another relative one
# fails. Each FILE (the tools, hosts, packages and libraries, which must all be found among those
# checked) is also listed by the loader from a folder that holds a copy of the shared object
# PLANT under each name FILE needs: none of them may resolve to that folder.
set -u
build=$1 plant=$2
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

checked=()
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    dynamic=$(readelf -d "$file" 2>/dev/null) || continue
    while IFS= read -r path; do
        IFS= read -r -d '' -a entries < <(tr ':' '\0' <<<"$path:" | head -c -1)
        # An empty string, or one ending in ':' or holding '::', has an empty entry.
        [[ -n $path && $path != :* && $path != *: && $path != *::* ]] || fail "$file: empty entry in [$path]"
        for entry in "${entries[@]}"; do
            [[ -z $entry || $entry == /* || $entry == '$ORIGIN' || $entry == '$ORIGIN/'* ||
               $entry == '${ORIGIN}' || $entry == '${ORIGIN}/'* ]] || fail "$file: relative entry $entry in [$path]"
        done
    done < <(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
    checked+=("$(realpath "$file")")
done < <(find "$build" \( -path '*/CMakeFiles' -o -path "$build/tests/install/work" \) -prune -o -type f -print0)
echo "checked ${#checked[@]} ELF files under $build"

# The loader of the build's own programs (another machine's in a cross build, run by its emulator).
interpreter=$(for file in "$@"; do readelf -l "$file" 2>/dev/null; done | sed -n 's/.*program interpreter: \(.*\)]$/\1/p' | head -n 1)
[[ -x $interpreter ]] || { echo "FAIL: no program interpreter found"; exit 1; }
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
for file in "$@"; do
    real=$(realpath "$file")
    found=0
    for seen in "${checked[@]}"; do [[ $seen == "$real" ]] && found=1 && break; done
    ((found)) || fail "$file was not among the files checked"
    needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    [[ -n $needed ]] || { fail "$file needs no shared object"; continue; }
    for name in $needed; do cp "$plant" "$folder/$name"; done
    listing=$(cd "$folder" && "$interpreter" --list "$real" 2>/dev/null)
    for name in $needed; do
        [[ $name == ld-linux* ]] && continue
        resolved=$(sed -n "s|^[[:space:]]*${name//./\\.} => \(.*\) (0x.*|\1|p" <<<"$listing")
        [[ $resolved == /* && $(realpath "$resolved") != "$folder"/* ]] ||
            fail "$file: $name is loaded from the current folder (${resolved:-no path})"
    done
    rm -f "$folder"/*
done
echo "listed $# files from a folder with their libraries planted"
((failures == 0)) || { echo "$failures failures"; exit 1; }
echo "ok"
