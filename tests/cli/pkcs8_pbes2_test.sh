#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pkcs8_pbes2_test.sh VDES: PKCS #8 keys under PBES2 (PBKDF2 with the HMAC the file names, its
# salt of any length, 3DES-CBC or DES-CBC with the IV it names) as GnuTLS's `certtool --to-p8
# --pkcs-cipher 3des` and `openssl pkcs8 -topk8 -v2` write them, and certtool's `3des-pkcs12`
# (the PKCS #12 derivation, PBE-SHA1-3DES): the parameters and the ciphertext cut out with
# `openssl asn1parse`, decrypted by vdes to the DER that `openssl pkcs8 -nocrypt` writes; for
# certtool's files, its RSA key is also the one `certtool -k` reads out of them. Skipped (77)
# without openssl; certtool's rows without certtool.
set -euo pipefail
vdes=$1
source "$(dirname "$0")/der_content.sh"
command -v openssl >/dev/null 2>&1 || { echo "no openssl command: skipped"; exit 77; }
rows="openssl:des3:hmacWithSHA256 openssl:des3:hmacWithSHA1 openssl:des-cbc:hmacWithSHA512"
if command -v certtool >/dev/null 2>&1; then
    # Four PBES2 files (certtool draws a salt of another length each time), one PKCS #12 one.
    rows="$rows certtool:3des certtool:3des certtool:3des certtool:3des certtool:3des-pkcs12"
else
    echo "no certtool command (gnutls-bin): its rows skipped"
fi
umask 077
dir=$(mktemp -d "${TMPDIR:-/tmp}/pkcs8_pbes2.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export PKCS8_PASS='a certtool pass phrase'
# certtool takes the password from its template in batch mode (not from its command line).
printf 'password = "%s"\n' "$PKCS8_PASS" >template.cfg
openssl genrsa -out key.pem 1024 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out plain.der

# The value of the first line of parsed.txt at depth $1 of type $2 (after the colon), or
# empty when there is none (PBKDF2's HMAC-SHA1 is left out, being the default): for names and
# integers. An OCTET STRING's bytes come from the file (octets).
field() { { grep -m1 "d=$1 .*$2" parsed.txt || true; } | sed 's/.*: *//'; }
octets() { der_hex encrypted.der "$(grep -m1 "d=$1 .*OCTET STRING" parsed.txt)"; }
# The last element at depth 1 (the encrypted key), to the end of the file.
ciphertext() {
    local last offset header
    last=$(grep 'd=1' parsed.txt | tail -1)
    offset=$(sed 's/^ *\([0-9]*\):.*/\1/' <<<"$last")
    header=$(sed 's/.*hl= *\([0-9]*\).*/\1/' <<<"$last")
    tail -c +$((offset + header + 1)) "$1"
}

salts=""
for row in $rows; do
    IFS=: read -r producer scheme prf_asked <<<"$row"
    if [ "$producer" = certtool ]; then
        certtool --to-p8 --load-privkey key.pem --template template.cfg --pkcs-cipher "$scheme" --outder \
            --outfile encrypted.der 2>/dev/null
    else
        openssl pkcs8 -topk8 -provider legacy -provider default -v2 "$scheme" -v2prf "$prf_asked" -in key.pem \
            -passout env:PKCS8_PASS -outform DER -out encrypted.der
    fi
    openssl asn1parse -inform DER -in encrypted.der >parsed.txt
    if [ "$scheme" != 3des-pkcs12 ]; then
        # SEQUENCE { SEQUENCE { PBES2, SEQUENCE { SEQUENCE { PBKDF2, SEQUENCE { OCTET STRING salt,
        #   INTEGER count, SEQUENCE { hmacWith... } } }, SEQUENCE { des-ede3-cbc, OCTET STRING iv } } },
        #   OCTET STRING }
        if grep -q 'd=4 .*OBJECT *:des-ede3-cbc' parsed.txt; then
            cipher=des-ede3
        elif grep -q 'd=4 .*OBJECT *:des-cbc' parsed.txt; then
            cipher=des
        else
            echo "FAIL: $producer wrote neither des-ede3-cbc nor des-cbc"; exit 1
        fi
        salt=$(octets 5)
        count=$((16#$(field 5 INTEGER)))
        iv=$(octets 4)
        prf=$(field 6 OBJECT)
        case "$prf" in
            hmacWithSHA1 | "") md=sha1 ;;
            hmacWithSHA256) md=sha256 ;;
            hmacWithSHA512) md=sha512 ;;
            *) echo "FAIL: $producer's PBKDF2 uses $prf, which this test does not map"; exit 1 ;;
        esac
        ciphertext encrypted.der |
            "$vdes" decrypt --pass env:PKCS8_PASS --kdf pbkdf2 --md "$md" --iter "$count" --salt-hex "$salt" \
                --no-header --iv-hex "$iv" --cipher "$cipher" -m cbc -o decrypted.der
        what="PBES2 (PBKDF2-$md, $((${#salt} / 2))-byte salt $salt, $count rounds, $cipher-cbc)"
        salts="$salts $((${#salt} / 2))"
    else
        # SEQUENCE { SEQUENCE { pbeWithSHA1And3-KeyTripleDES-CBC, SEQUENCE { OCTET STRING salt,
        #   INTEGER count } }, OCTET STRING }
        grep -q 'pbeWithSHA1And3-KeyTripleDES-CBC' parsed.txt || { echo "FAIL: certtool wrote no PBE-SHA1-3DES"; exit 1; }
        salt=$(octets 3)
        count=$((16#$(field 3 INTEGER)))
        ciphertext encrypted.der |
            "$vdes" decrypt --pass env:PKCS8_PASS --kdf pkcs12 --salt-hex "$salt" --iter "$count" --cipher des-ede3 \
                -m cbc -o decrypted.der
        what="PBE-SHA1-3DES (salt $salt, $count rounds)"
    fi
    cmp plain.der decrypted.der || { echo "FAIL: vdes did not decrypt $producer's $what key to openssl's DER"; exit 1; }
    if [ "$producer" = certtool ]; then
        # certtool's own reading of its file: the RSA key inside the PKCS #8 vdes gave back.
        certtool -k --pkcs8 --inder --load-privkey encrypted.der --template template.cfg --outder \
            --outfile certtool_rsa.der 2>/dev/null
        openssl rsa -inform DER -in decrypted.der -traditional -outform DER -out vdes_rsa.der 2>/dev/null
        cmp certtool_rsa.der vdes_rsa.der || { echo "FAIL: certtool reads another key from its $what file"; exit 1; }
    fi
    echo "ok: $producer $scheme: $what, decrypted by vdes"
    rm -f decrypted.der
done
echo "PBKDF2 salt lengths seen (bytes):$salts"
