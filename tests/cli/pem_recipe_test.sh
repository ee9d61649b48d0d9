#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pem_recipe_test.sh VDES: the README's recipe for traditional PEM keys (Proc-Type: 4,ENCRYPTED;
# DEK-Info: DES-EDE3-CBC or DES-CBC, then the IV), both ways: a key that `openssl rsa -des3` /
# `-des` encrypted decrypts with vdes alone to the DER that openssl writes, and a key that vdes
# encrypts into such a PEM file is read back by `openssl rsa`. Skipped (77) without openssl.
set -euo pipefail
vdes=$1
command -v openssl >/dev/null 2>&1 || { echo "no openssl command: skipped"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/pem_recipe.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export PEM_PASS='a pem pass phrase'
providers=(-provider legacy -provider default)
openssl genrsa -out key.pem 1024 2>/dev/null
openssl rsa -in key.pem -traditional -outform DER -out key.der 2>/dev/null

for row in des3:DES-EDE3-CBC:des-ede3 des:DES-CBC:des; do
    IFS=: read -r option name cipher <<<"$row"
    # openssl encrypts, vdes decrypts: key = EVP_BytesToKey(md5, salt = the IV's first 8 bytes).
    openssl rsa "${providers[@]}" -in key.pem -"$option" -traditional -passout env:PEM_PASS -out enc.pem 2>/dev/null
    iv=$(sed -n "s/^DEK-Info: $name,\([0-9A-Fa-f]*\).*/\1/p" enc.pem)
    [[ ${#iv} == 16 ]] || { echo "FAIL: no $name IV in openssl's PEM file"; exit 1; }
    sed '1,/^$/d;/^-----END/d' enc.pem |
        "$vdes" decrypt -a --pass env:PEM_PASS --kdf md5 --salt-hex "$iv" --iv-hex "$iv" --no-header \
            --cipher "$cipher" -m cbc -o decrypted.der
    cmp key.der decrypted.der || { echo "FAIL: vdes did not decrypt openssl's $name PEM key"; exit 1; }
    echo "ok: openssl rsa -$option, decrypted by vdes"

    # vdes encrypts under a fresh IV, openssl reads the PEM file back.
    iv=$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
    {
        printf -- '-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: %s,%s\n\n' "$name" "$iv"
        "$vdes" encrypt -a --pass env:PEM_PASS --kdf md5 --salt-hex "$iv" --iv-hex "$iv" --no-header \
            --cipher "$cipher" -m cbc -i key.der -f
        printf -- '-----END RSA PRIVATE KEY-----\n'
    } >ours.pem
    openssl rsa "${providers[@]}" -in ours.pem -passin env:PEM_PASS -traditional -outform DER -out back.der 2>/dev/null ||
        { echo "FAIL: openssl rsa refused vdes's $name PEM key"; exit 1; }
    cmp key.der back.der || { echo "FAIL: openssl read another key from vdes's $name PEM file"; exit 1; }
    echo "ok: vdes's $name PEM key read back by openssl rsa"
done

# A key that openssl genrsa -des3 writes encrypted from the start.
openssl genrsa -traditional -des3 -passout env:PEM_PASS -out generated.pem 1024 2>/dev/null
openssl rsa -in generated.pem -passin env:PEM_PASS -traditional -outform DER -out generated.der 2>/dev/null
iv=$(sed -n 's/^DEK-Info: DES-EDE3-CBC,\([0-9A-Fa-f]*\).*/\1/p' generated.pem)
sed '1,/^$/d;/^-----END/d' generated.pem |
    "$vdes" decrypt -a --pass env:PEM_PASS --kdf md5 --salt-hex "$iv" --iv-hex "$iv" --no-header \
        --cipher des-ede3 -m cbc -o generated_decrypted.der
cmp generated.der generated_decrypted.der || { echo "FAIL: vdes did not decrypt openssl genrsa -des3's key"; exit 1; }
echo "ok: openssl genrsa -des3, decrypted by vdes"
