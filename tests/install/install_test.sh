#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of the installed project, each run by ctest as its own test:
#   install_test.sh CHECK BUILD_DIR SOURCE_DIR WORK_DIR CXX
# CHECK is one of
#   install       cmake --install BUILD_DIR into WORK_DIR/prefix (the other prefix checks need it)
#   find_package  the consumer project built against the prefix with find_package(VaroDES): the
#                 cipher, the stream front-end, the framework's exceptions and a key from a
#                 passphrase; and the examples
#   exports       every dynamic symbol of every installed library is of the documented API
#                 (check_exports.py), and the rule itself refuses what it must on a library made
#                 for it (exports_rule/)
#   pkg_config    the consumer's main.cpp built with pkg-config --cflags --libs varo-des
#   tools         the installed vdes and vclhost40 / vclhost35 (with the installed packages) run
#                 from the prefix
#   language      each installed public header, compiled for C++17, stops with one clear error
#                 that asks for C++20 (and compiles for C++20)
#   elf           every installed shared library has a SONAME; every RUNPATH is $ORIGIN-relative
#                 and stays in the prefix; no installed file names the build or source tree; the
#                 installed headers are exactly those that the public ones read
#   subdirectory  the consumer project with the source tree added as a subdirectory: only the
#                 libraries are built
#   static        the libraries alone built with BUILD_SHARED_LIBS=OFF and installed: the consumer
#                 links the archives through find_package and through pkg-config --static
# No step runs with LD_LIBRARY_PATH: the installed files must find each other by themselves.
# From the build: VARO_DES_PUBLIC_HEADERS (the public headers), VARO_DES_CMAKE. VARO_DES_PREFIX, if
# set, is the prefix the checks find_package, pkg_config, tools and exports use instead of
# WORK_DIR/prefix (/usr, after the Debian packages are installed).
set -euo pipefail
check=$1 build=$(realpath "$2") source=$(realpath "$3") work=$4 cxx=$5
mkdir -p "$work"
work=$(realpath "$work")
prefix=${VARO_DES_PREFIX:-$work/prefix}
consumer=$source/tests/install/consumer
cmake=${VARO_DES_CMAKE:-cmake}
unset LD_LIBRARY_PATH

# FIPS 81, appendix B, table B1: "Now is the time for all " in ECB under 0123456789abcdef.
fips81_ecb=3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53
# RFC 6070: PBKDF2-HMAC-SHA1 of "password" and "salt", one round.
rfc6070_first=0c60c80f961f0e71f3a9b524af6012062fe037a6

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_output() {  # expect_output WHAT EXPECTED COMMAND...
    local what=$1 expected=$2 actual
    shift 2
    actual=$("$@") || fail "$what: exit $?"
    [[ "$actual" == "$expected" ]] || fail "$what printed '$actual', expected '$expected'"
    echo "ok: $what"
}
configure_and_build() {  # configure_and_build BUILD_FOLDER CMAKE_ARGS...
    local folder=$1
    shift
    rm -rf "$folder"
    "$cmake" -S "$consumer" -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
        ${VARO_DES_TOOLCHAIN:+-DCMAKE_TOOLCHAIN_FILE="$VARO_DES_TOOLCHAIN"} "$@" >"$folder.log" 2>&1 ||
        { cat "$folder.log"; fail "configuring the consumer"; }
    "$cmake" --build "$folder" >>"$folder.log" 2>&1 || { cat "$folder.log"; fail "building the consumer"; }
}
elf_files() { find "$prefix" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print; }

case $check in
install)
    rm -rf "$prefix"
    "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
    find "$prefix" -type f | sed "s|^$prefix/||" | sort
    ;;
find_package)
    configure_and_build "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix"
    expect_output "consumer (find_package)" $fips81_ecb "$work/find_package/des_consumer"
    expect_output "stream consumer (find_package)" "streams: ok" "$work/find_package/des_streams_consumer"
    expect_output "passphrase consumer (find_package)" $rfc6070_first "$work/find_package/des_passphrase_consumer"
    consumer=$source/examples configure_and_build "$work/examples" -DCMAKE_PREFIX_PATH="$prefix"
    "$work/examples/des_example" >/dev/null || fail "the example built against the prefix"
    echo "ok: the examples build against the prefix alone and run"
    ;;
exports)
    python3 "$source/tests/install/check_exports.py" "$prefix" "$cxx"
    # The rule on a library made for it: exactly the internals, the private members and the
    # stray name are refused.
    rule=$work/exports_rule
    rm -rf "$rule" && mkdir -p "$rule/lib"
    cp -r "$source/tests/install/exports_rule/include" "$rule/include"
    "$cxx" -std=c++20 -shared -fPIC -fvisibility=hidden -I"$rule/include" "$source/tests/install/exports_rule/probe.cpp" \
        -o "$rule/lib/libprobe.so"
    refused=$(python3 "$source/tests/install/check_exports.py" "$rule" "$cxx" | sed -n 's/^REFUSED [^:]*: \([^(]*\).*/\1/p' | sort | tr '\n' ' ') &&
        fail "the rule accepted every symbol of the probe library"
    expected="Des::TProbeCipher::Schedule Des::TProbeCipher::TState::Size Des::core::Run Des::detail::Helper StrayFunction Vcl::detail::SetIoFaultHook "
    [[ "$refused" == "$expected" ]] || fail "the rule refused '$refused', expected '$expected'"
    echo "ok: the rule refuses exactly: $refused"
    ;;
pkg_config)
    export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name varo-des.pc)")
    expect_output "pkg-config --modversion" 1.10 pkg-config --modversion varo-des
    # Cflags name no language standard: the consumer's own (C++20 or later) stays in force.
    read -r -a flags <<<"$(pkg-config --cflags --libs varo-des)"
    [[ " ${flags[*]} " != *" -std="* ]] || fail "pkg-config's flags name a standard: ${flags[*]}"
    libdir=$(pkg-config --variable=libdir varo-des)
    "$cxx" -std=c++20 "$consumer/main.cpp" "${flags[@]}" -Wl,-rpath,"$libdir" -o "$work/pkg_config_consumer"
    expect_output "consumer (pkg-config)" $fips81_ecb "$work/pkg_config_consumer"
    read -r -a flags <<<"$(pkg-config --cflags --libs varo-des-passphrase)"
    "$cxx" -std=c++20 "$consumer/passphrase.cpp" "${flags[@]}" -Wl,-rpath,"$libdir" -o "$work/pkg_config_passphrase_consumer"
    expect_output "passphrase consumer (pkg-config)" $rfc6070_first "$work/pkg_config_passphrase_consumer"
    ;;
tools)
    expect_output "vdes version" "vdes 1.10 (TDES component 1.10)"$'\n'"engine: scalar" env DES_ENGINE=scalar "$prefix/bin/vdes" version
    export VARO_DES_TEST_KEY=0123456789abcdef
    ciphertext=$(printf 'Now is the time for all ' |
        "$prefix/bin/vdes" encrypt -m ecb --key-hex env:VARO_DES_TEST_KEY -f | od -An -tx1 -v | tr -d ' \n')
    [[ ${ciphertext:0:48} == "$fips81_ecb" ]] || fail "installed vdes: ECB gave $ciphertext"
    echo "ok: installed vdes encrypts the FIPS 81 ECB example"
    packages=$(dirname "$(find "$prefix" -name velpak40.so)")
    export XDG_CONFIG_HOME=$work/config  # the hosts' package lists
    rm -rf "$XDG_CONFIG_HOME"
    for pair in vclhost40:velpak40 vclhost35:velpak35; do
        host=$prefix/bin/${pair%%:*} package=${pair##*:}
        description=$("$host" describe "$packages/$package.so") || fail "$host describe $package.so"
        grep -q "^package: *$package\$" <<<"$description" || fail "$host describe $package.so: $description"
        # By its name alone, from any folder: the package installed beside the host's runtime.
        by_name=$(cd "$work" && "$host" describe "$package") || fail "$host describe $package (by name)"
        [[ $by_name == "$description" ]] || fail "$host describe $package (by name): $by_name"
        "$host" install "$packages/$package.so" >/dev/null || fail "$host install $package.so"
        form=$("$host" new TDES DES1) || fail "$host new TDES DES1"
        grep -q '^object DES1: TDES$' <<<"$form" || fail "$host new TDES DES1: $form"
        echo "ok: ${host##*/} describes, installs and uses $package from the prefix"
    done
    ;;
elf)
    while read -r file; do
        dynamic=$(readelf -d "$file")
        if [[ $file == *.so || $file == *.so.* ]]; then
            grep -q '(SONAME)' <<<"$dynamic" || fail "no SONAME in $file"
        fi
        ! grep -q '(RPATH)' <<<"$dynamic" || fail "$file has an RPATH (only RUNPATH is expected)"
        runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
        IFS=: read -r -a entries <<<"$runpath"
        for entry in "${entries[@]}"; do
            [[ $entry == '$ORIGIN' || $entry == '$ORIGIN/'* ]] || fail "$file: RUNPATH entry $entry is not relative to \$ORIGIN"
            resolved=$(realpath -m "$(dirname "$file")/${entry#\$ORIGIN}")
            [[ $resolved == "$prefix" || $resolved == "$prefix"/* ]] || fail "$file: RUNPATH $entry leaves the prefix"
        done
    done < <(elf_files)
    echo "ok: SONAMEs and RUNPATHs"
    for tree in "$build" "$source"; do
        ! grep -rlF "$tree" "$prefix" || fail "installed files name $tree"
    done
    echo "ok: no installed file names the build or source tree"
    # The headers that a program including every public header reads, against those installed.
    : "${VARO_DES_PUBLIC_HEADERS:?}"
    read_headers=$(printf '#include <%s>\n' $VARO_DES_PUBLIC_HEADERS |
        "$cxx" -std=c++20 -I"$prefix/include" -x c++ -E -H -o /dev/null - 2>&1 | sed -n "s|^\.* $prefix/include/||p" | sort -u)
    installed_headers=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
    [[ "$read_headers" == "$installed_headers" ]] ||
        fail "installed headers differ from those the public ones read:"$'\n'"$(diff <(echo "$read_headers") <(echo "$installed_headers"))"
    echo "ok: the installed headers are those the public ones ($VARO_DES_PUBLIC_HEADERS) read: $(echo $installed_headers)"
    ;;
language)
    : "${VARO_DES_PUBLIC_HEADERS:?}"
    for header in $VARO_DES_PUBLIC_HEADERS; do
        [[ $header != des/version.h ]] || continue  # macros only, for any language
        source_line="#include <$header>"
        "$cxx" -std=c++20 -fsyntax-only -I"$prefix/include" -x c++ - <<<"$source_line" ||
            fail "$header does not compile for C++20"
        if diagnostics=$("$cxx" -std=c++17 -fsyntax-only -I"$prefix/include" -x c++ - <<<"$source_line" 2>&1); then
            fail "$header compiles for C++17: the check for C++20 is missing"
        fi
        first_error=$(grep -m1 'error:' <<<"$diagnostics")
        [[ $first_error == *"Varo DES needs C++20: compile with -std=c++20"* ]] ||
            fail "$header for C++17: the first error is not the one asking for C++20: $first_error"
    done
    echo "ok: every public header asks for C++20 first: $VARO_DES_PUBLIC_HEADERS"
    ;;
subdirectory)
    configure_and_build "$work/subdirectory" -DVARO_DES_SOURCE_DIR="$source"
    expect_output "consumer (add_subdirectory)" $fips81_ecb "$work/subdirectory/des_consumer"
    expect_output "passphrase consumer (add_subdirectory)" $rfc6070_first "$work/subdirectory/des_passphrase_consumer"
    built=$(find "$work/subdirectory" -path '*/CMakeFiles' -prune -o -type f \( -executable -o -name '*.a' -o -name '*.so*' \) \
        -printf '%f\n' | sort)
    expected=$(printf '%s\n' des_consumer des_streams_consumer des_passphrase_consumer libvaro_des.so.1.10 libvaro_des_passphrase.so.1.10 \
        libvaro_vcl.so.1.10 | sort)
    [[ "$built" == "$expected" ]] || fail "add_subdirectory built more than the libraries:"$'\n'"$built"
    echo "ok: add_subdirectory built only: $(echo $built)"
    ;;
static)
    static=$work/static
    rm -rf "$static"
    options=(-DBUILD_SHARED_LIBS=OFF)
    for part in TESTS BENCHMARKS TOOLS PACKAGES EXAMPLES; do options+=(-DVARO_DES_BUILD_$part=OFF); done
    { "$cmake" -S "$source" -B "$static/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release "${options[@]}" &&
      "$cmake" --build "$static/build" && "$cmake" --install "$static/build" --prefix "$static/prefix"; } >"$static.log" 2>&1 ||
        { cat "$static.log"; fail "building and installing the static libraries"; }
    libraries=$(cd "$static/prefix" && find . -name 'libvaro_*' -printf '%f\n' | sort | tr '\n' ' ')
    [[ $libraries == "libvaro_des.a libvaro_des_passphrase.a libvaro_vcl.a " ]] || fail "static install holds: $libraries"
    configure_and_build "$static/find_package" -DCMAKE_PREFIX_PATH="$static/prefix"
    expect_output "consumer (static, find_package)" $fips81_ecb "$static/find_package/des_consumer"
    expect_output "passphrase consumer (static, find_package)" $rfc6070_first "$static/find_package/des_passphrase_consumer"
    export PKG_CONFIG_PATH=$(dirname "$(find "$static/prefix" -name varo-des.pc)")
    read -r -a flags <<<"$(pkg-config --static --cflags --libs varo-des)"
    "$cxx" -std=c++20 "$consumer/main.cpp" "${flags[@]}" -o "$static/pkg_config_consumer"
    expect_output "consumer (static, pkg-config)" $fips81_ecb "$static/pkg_config_consumer"
    read -r -a flags <<<"$(pkg-config --static --cflags --libs varo-des-passphrase)"
    "$cxx" -std=c++20 "$consumer/passphrase.cpp" "${flags[@]}" -o "$static/pkg_config_passphrase_consumer"
    expect_output "passphrase consumer (static, pkg-config)" $rfc6070_first "$static/pkg_config_passphrase_consumer"
    ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
