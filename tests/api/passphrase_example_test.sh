#!/bin/sh
# SPDX-License-Identifier: MIT
# passphrase_example_test.sh EXAMPLE: a file that `openssl enc -des-ede3-cbc -pbkdf2` writes, read
# back by the passphrase example. Skipped (77) where there is no openssl command.
set -eu
example=$1
command -v openssl >/dev/null 2>&1 || { echo "no openssl command: skipped"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/passphrase_example.XXXXXX")
trap 'rm -rf "$dir"' EXIT
printf 'Attack at dawn; the bridge at noon.\n' >"$dir/message.txt"
PASSPHRASE='correct horse battery staple'
export PASSPHRASE
openssl enc -des-ede3-cbc -pbkdf2 -pass env:PASSPHRASE -in "$dir/message.txt" -out "$dir/message.enc"
"$example" "$dir/message.enc" >"$dir/decrypted.txt"
cmp "$dir/message.txt" "$dir/decrypted.txt"
echo "ok: the example decrypts what openssl enc -des-ede3-cbc -pbkdf2 wrote"
