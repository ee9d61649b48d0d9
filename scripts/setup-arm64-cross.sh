#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prepares this machine for the 64-bit ARM cross build and its tests (./build.sh arm64): the arm64
# architecture for dpkg, the packages of scripts/debian-packages-arm64.txt, and a binfmt_misc entry
# that runs arm64 programs under qemu-user, for the programs the tests start themselves (CTest
# starts the test programs through the emulator directly).
#
# The entry's flags are PF: F opens the emulator once, so it works from any mount namespace; P
# keeps argv[0]. Without O, the kernel hands the emulator the program's path rather than an open
# descriptor, which would land on the lowest free descriptor (0 where standard input is closed)
# and break the tests that start the tool with its standard descriptors closed. An entry with O
# (Debian's own is OPF) is replaced.
set -euo pipefail
cd "$(dirname "$0")/.."

root=false
[[ $(id -u) -eq 0 ]] && root=true

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    if ! $root; then
        echo "The arm64 architecture is not enabled for dpkg. As root: dpkg --add-architecture arm64" >&2
        exit 1
    fi
    dpkg --add-architecture arm64
fi
scripts/ensure-packages.sh scripts/debian-packages-arm64.txt

binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-aarch64
if [[ ! -e $binfmt/register ]]; then
    $root || { echo "binfmt_misc is not mounted. As root: mount -t binfmt_misc binfmt_misc $binfmt" >&2; exit 1; }
    mount -t binfmt_misc binfmt_misc "$binfmt"
fi
flags() { sed -n 's/^flags: //p' "$entry"; }
if [[ -e $entry ]] && grep -qx enabled "$entry" && [[ $(flags) != *O* ]]; then
    exit 0
fi
if ! $root; then
    echo "No usable binfmt_misc entry for arm64 programs (none, disabled, or with flag O)." >&2
    echo "As root: scripts/setup-arm64-cross.sh" >&2
    exit 1
fi
# Debian's definition (magic and mask of the arm64 ELF header, the emulator), with flags PF.
definition=$(grep -v '^#' /usr/lib/binfmt.d/qemu-aarch64.conf)
[[ -e $entry ]] && echo -1 >"$entry"
echo "${definition%:*}:PF" >"$binfmt/register"
echo "Registered arm64 programs with binfmt_misc: $(sed -n 's/^interpreter //p' "$entry"), flags $(flags)"
