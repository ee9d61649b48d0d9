#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job of ./build.sh run: vdes encrypts a sample, decrypts it, checks the round trip and
# the CBC-MAC. Non-interactive: the key comes from an environment variable, never the command line.
set -euo pipefail
vdes=$(realpath "${1:?usage: vdes-demo.sh PATH-TO-VDES}")
PATH="$(dirname "$vdes"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

export VDES_DEMO_KEY='demo key'        # key text; folded onto 8 bytes by the component
iv=(--iv-hex 0102030405060708)          # the IV is not secret

printf 'Legacy record 0042: balance 1,234.56\nLegacy record 0043: balance 99.00\n' > records.txt
show() { printf '\n$ %s\n' "$*"; "$@"; }

show vdes version
show cat records.txt
show vdes encrypt -k env:VDES_DEMO_KEY "${iv[@]}" -i records.txt -o records.des
show od -A d -t x1 records.des
show vdes decrypt -k env:VDES_DEMO_KEY "${iv[@]}" -i records.des -o back.txt
show cmp records.txt back.txt
echo "round trip: identical"
show vdes encrypt --text -k env:VDES_DEMO_KEY "${iv[@]}" -i records.txt
mac=$(vdes mac -k env:VDES_DEMO_KEY --iv-hex 0000000000000000 -i records.txt)
show vdes mac -k env:VDES_DEMO_KEY --iv-hex 0000000000000000 -i records.txt
show vdes mac -k env:VDES_DEMO_KEY --iv-hex 0000000000000000 -i records.txt --expect "$mac"
echo "MAC verified"
show vdes kcv -k env:VDES_DEMO_KEY
