#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soak run (opt-in, not part of the tests): a 1 GiB file and 10,000 small files through
# EncryptFile and DecryptFile (tests/reliability/soak_driver.cpp), and through the vdes tool where
# it is built, recording peak resident memory and open descriptors.
#   scripts/soak.sh [BUILD_DIR]     default build/release (built first if missing)
# SOAK_DIR picks the scratch folder (needs about 3.5 GiB); SOAK_BIG_MIB and SOAK_FILES shrink it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
big_mib=${SOAK_BIG_MIB:-1024}
files=${SOAK_FILES:-10000}
if [[ ! -x $build/tests/soak_driver ]]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target soak_driver
fi
scratch=$(mktemp -d "${SOAK_DIR:-${TMPDIR:-/tmp}}/des-soak-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "== big file: $big_mib MiB"
head -c "$((big_mib * 1024 * 1024))" /dev/urandom >"$scratch/big"
/usr/bin/env time -f "big: wall %e s, max RSS %M KiB" "$build/tests/soak_driver" big "$scratch/big"
cmp "$scratch/big" "$scratch/big.dec"
echo "big: round trip identical; ciphertext $(stat -c %s "$scratch/big.enc") bytes"
rm -f "$scratch/big.enc" "$scratch/big.dec"

echo "== $files small files"
mkdir "$scratch/many"
for ((i = 0; i < files; i++)); do
    head -c $((i % 9000)) /dev/urandom >"$scratch/many/f$i"
done
/usr/bin/env time -f "many: wall %e s, max RSS %M KiB" "$build/tests/soak_driver" many "$scratch/many" "$files"

vdes=$build/tools/vdes/vdes
if [[ -x $vdes ]]; then
    echo "== the same through $vdes"
    "$(dirname "$0")/soak-vdes.sh" "$vdes" "$scratch"
else
    echo "== vdes not built: skipped"
fi
