#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pkcs8_pbe_test.sh VDES: PKCS #8 keys that `openssl pkcs8 -topk8 -v1` encrypts with the PKCS #12
# derivation (PBE-SHA1-3DES, PBE-SHA1-2DES) and with PBES1 (PBE-SHA1-DES, PBE-MD5-DES): the salt,
# the count and the ciphertext cut out with `openssl asn1parse`, decrypted by vdes to the DER that
# `openssl pkcs8 -nocrypt` writes. Skipped (77) without openssl.
set -euo pipefail
vdes=$1
source "$(dirname "$0")/der_content.sh"
command -v openssl >/dev/null 2>&1 || { echo "no openssl command: skipped"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/pkcs8_pbe.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export PKCS8_PASS='a pkcs8 pass phrase'
openssl genrsa -out key.pem 1024 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out plain.der

for row in PBE-SHA1-3DES:pkcs12:des-ede3 PBE-SHA1-2DES:pkcs12:des-ede PBE-SHA1-DES:pbes1-sha1:des PBE-MD5-DES:pbes1-md5:des; do
    IFS=: read -r scheme kdf cipher <<<"$row"
    openssl pkcs8 -topk8 -provider legacy -provider default -v1 "$scheme" -in key.pem -passout env:PKCS8_PASS \
        -outform DER -out encrypted.der
    # SEQUENCE { SEQUENCE { OID, SEQUENCE { OCTET STRING salt, INTEGER count } }, OCTET STRING }
    openssl asn1parse -inform DER -in encrypted.der >parsed.txt
    salt=$(der_hex encrypted.der "$(grep -m1 'd=3 .*OCTET STRING' parsed.txt)")
    count=$((16#$(sed -n 's/.*d=3 .*INTEGER *://p' parsed.txt)))
    last=$(grep 'd=1' parsed.txt | tail -1)  # the encrypted key, to the end of the file
    offset=$(sed 's/^ *\([0-9]*\):.*/\1/' <<<"$last")
    header=$(sed 's/.*hl= *\([0-9]*\).*/\1/' <<<"$last")
    tail -c +$((offset + header + 1)) encrypted.der |
        "$vdes" decrypt --pass env:PKCS8_PASS --kdf "$kdf" --salt-hex "$salt" --iter "$count" --cipher "$cipher" -m cbc \
            -o decrypted.der
    cmp plain.der decrypted.der || { echo "FAIL: vdes --kdf $kdf did not decrypt openssl's $scheme key"; exit 1; }
    echo "ok: openssl pkcs8 -v1 $scheme (salt $salt, $count rounds), decrypted by vdes --kdf $kdf --cipher $cipher"
done
