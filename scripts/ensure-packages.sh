#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the given lists (one name a line, # comments) that are missing:
# as root with apt-get; otherwise prints the apt-get line to run and fails.
#   scripts/ensure-packages.sh LIST...
set -euo pipefail
missing=()
for list in "$@"; do
    while read -r package; do
        [[ -z "$package" || "$package" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done <"$list"
done
((${#missing[@]} == 0)) && exit 0
if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    # Wait for another apt or dpkg run to finish (unattended upgrades after boot) instead of
    # failing at once: dpkg's lock with apt's own timeout; the package lists' lock, which that
    # timeout may not cover, by trying again.
    lock=(-o DPkg::Lock::Timeout=600)
    for attempt in $(seq 20); do
        apt-get "${lock[@]}" update -qq && break
        ((attempt < 20)) || exit 1
        echo "apt-get update failed (apt busy?): trying again in 30 s" >&2
        sleep 30
    done
    DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq "${missing[@]}" >/dev/null
else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
