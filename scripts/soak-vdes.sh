#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The vdes part of the soak run (called by scripts/soak.sh): the big file and the small files of
# SCRATCH through `vdes encrypt` and `vdes decrypt`, with each run's peak resident memory (one
# process per file, so descriptors cannot pile up across files; the driver checks those).
#   scripts/soak-vdes.sh VDES SCRATCH
set -euo pipefail
vdes=$1
scratch=$2
export VDES_SOAK_KEY="soak test key"
# Prints the run's peak resident KiB; a failed run fails the script (set -e on the assignment).
run() {
    /usr/bin/env time -f "%M" -o "$scratch/rss" "$vdes" "$@" -q -k env:VDES_SOAK_KEY --iv "soak iv!" || return
    tail -n 1 "$scratch/rss"
}

big_mib=${SOAK_BIG_MIB:-1024}
[[ -f $scratch/big ]] || head -c "$((big_mib * 1024 * 1024))" /dev/urandom >"$scratch/big"  # soak.sh leaves its own
start=$(date +%s.%N)
rss_e=$(run encrypt -i "$scratch/big" -o "$scratch/big.enc")
rss_d=$(run decrypt -i "$scratch/big.enc" -o "$scratch/big.dec")
end=$(date +%s.%N)
cmp "$scratch/big" "$scratch/big.dec"
echo "vdes big: $big_mib MiB both ways in $(awk "BEGIN { printf \"%.1f\", $end - $start }") s, peak RSS encrypt $rss_e KiB, decrypt $rss_d KiB, round trip identical"
rm -f "$scratch/big" "$scratch/big.enc" "$scratch/big.dec"

max=0
count=0
start=$(date +%s.%N)
for f in "$scratch"/many/f*; do
    [[ $(basename "$f") == *.* ]] && continue  # outputs of earlier runs
    r1=$(run encrypt -i "$f" -o "$f.venc")
    r2=$(run decrypt -i "$f.venc" -o "$f.vdec")
    cmp -s "$f" "$f.vdec" || { echo "vdes many: $f differs" >&2; exit 1; }
    ((r1 > max)) && max=$r1
    ((r2 > max)) && max=$r2
    count=$((count + 1))
done
end=$(date +%s.%N)
echo "vdes many: $count files both ways in $(awk "BEGIN { printf \"%.1f\", $end - $start }") s, largest peak RSS of a run $max KiB, every round trip identical"
