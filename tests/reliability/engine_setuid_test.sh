#!/bin/bash
# SPDX-License-Identifier: MIT
# DES_ENGINE is not taken from the caller of a setgid program (who could otherwise force the
# table-driven path, which is not constant-time); a program without the bit takes it.
#   engine_setuid_test.sh PROBE     (PROBE prints the engine path in use)
# Needs root (to give the copy a group root is not in); exit 77 (skipped) otherwise.
set -u
probe=$1
[[ $(id -u) == 0 ]] || { echo "skipped: needs root"; exit 77; }
group=$(getent group nogroup || getent group nobody) || { echo "skipped: no group nogroup or nobody"; exit 77; }
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
if findmnt -n -o OPTIONS --target "$folder" | tr ',' '\n' | grep -qx nosuid; then
    echo "skipped: $folder is on a nosuid mount"
    exit 77
fi
machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
if [[ $(machine "$probe") != $(machine "$BASH") ]]; then
    echo "skipped: the probe is another machine's program: its emulator, started by binfmt_misc, runs it with the emulator's credentials, not with its set-group-ID"
    exit 77
fi
default=$(env -u DES_ENGINE "$probe") || { echo "FAIL: $probe did not run"; exit 1; }
[[ $default != scalar ]] || { echo "skipped: the scalar path is this CPU's best"; exit 77; }
cp "$probe" "$folder/probe"
plain=$(DES_ENGINE=scalar "$folder/probe")
[[ $plain == scalar ]] || { echo "FAIL: without the set-group-ID bit DES_ENGINE=scalar gave $plain"; exit 1; }
chgrp "${group%%:*}" "$folder/probe" && chmod 2755 "$folder/probe" || exit 1
secure=$(DES_ENGINE=scalar "$folder/probe")
[[ $secure == "$default" ]] || { echo "FAIL: set-group-ID, DES_ENGINE=scalar gave $secure (default $default)"; exit 1; }
echo "ok: DES_ENGINE=scalar taken without the bit, ignored with it ($default)"
