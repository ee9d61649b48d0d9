#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures how often `vdes decrypt --pass SOURCE` (no --cipher, --kdf or --md) settles the cipher
and derivation of random openssl passphrase files, and how often it must ask for them.

Each trial makes a file as `openssl enc -CIPHER-cbc -pass ...` would (the "Salted__" header, a
random salt, PKCS#7): a random cipher (des-ede3, des-ede, des), derivation (evp md5, evp sha256,
evp sha1, pbkdf2 sha256 with 10000 iterations), passphrase and plaintext length (0 to 999 bytes).
The files are made with pycryptodome and Python's hashlib, not with vdes. vdes decrypts each; its
result is sorted into: the plaintext, other bytes (a wrong pair taken), refused as a tie, or
refused otherwise. For each file the script also counts, on its own, the pairs whose padding
checks, which gives the rate a rule that refuses every file with more than one would have, and
it decrypts each file once more with a wrong passphrase, to count how often that is taken.

    scripts/measure-cipher-search.py build/release/tools/vdes/vdes [TRIALS] [SEED]

It needs /usr/bin/python3 with pycryptodome (Debian's python3-pycryptodome).
"""
import concurrent.futures
import hashlib
import os
import random
import subprocess
import sys
import tempfile

from Cryptodome.Cipher import DES

CIPHERS = {"des-ede3": 24, "des-ede": 16, "des": 8}
DERIVATIONS = ["evp md5", "evp sha256", "evp sha1", "pbkdf2 sha256"]


def derive(derivation, passphrase, salt, length):
    kdf, digest = derivation.split()
    if kdf == "pbkdf2":
        return hashlib.pbkdf2_hmac(digest, passphrase, salt, 10000, length)
    out, block = b"", b""
    while len(out) < length:  # EVP_BytesToKey, one round
        block = hashlib.new(digest, block + passphrase + salt).digest()
        out += block
    return out[:length]


def ede(key, decrypt):
    """Triple DES with the keys K1 K2 K3 (K3 = K1 for 16 bytes) from single DES, ECB on one block."""
    key = key if len(key) == 24 else key + key[:8]
    k1, k2, k3 = (DES.new(key[i:i + 8], DES.MODE_ECB) for i in (0, 8, 16))
    if decrypt:
        return lambda b: k1.decrypt(k2.encrypt(k3.decrypt(b)))
    return lambda b: k3.encrypt(k2.decrypt(k1.encrypt(b)))


def cbc(key, iv, data, decrypt):
    if len(key) == 8:
        single = DES.new(key, DES.MODE_ECB)
        block = single.decrypt if decrypt else single.encrypt
    else:
        block = ede(key, decrypt)
    out, prev = b"", iv
    for i in range(0, len(data), 8):
        chunk = data[i:i + 8]
        if decrypt:
            out += bytes(a ^ b for a, b in zip(block(chunk), prev))
            prev = chunk
        else:
            prev = block(bytes(a ^ b for a, b in zip(chunk, prev)))
            out += prev
    return out


def checking_pairs(passphrase, salt, body):
    """The pairs under which the last block's PKCS#7 padding checks."""
    count = 0
    for derivation in DERIVATIONS:
        material = derive(derivation, passphrase, salt, 32)
        for length in CIPHERS.values():
            key, iv = material[:length], material[length:length + 8]
            last = cbc(key, body[-16:-8] if len(body) > 8 else iv, body[-8:], True)
            p = last[-1]
            count += 1 <= p <= 8 and last[-p:] == bytes([p]) * p
    return count


def trial(vdes, folder, index, rng):
    passphrase = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(12))
    cipher = rng.choice(list(CIPHERS))
    derivation = rng.choice(DERIVATIONS)
    plain = rng.randbytes(rng.randrange(1000))
    salt = rng.randbytes(8)
    length = CIPHERS[cipher]
    material = derive(derivation, passphrase, salt, length + 8)
    p = 8 - len(plain) % 8
    body = cbc(material[:length], material[length:], plain + bytes([p]) * p, False)
    path = os.path.join(folder, f"file{index}")
    with open(path, "wb") as f:
        f.write(b"Salted__" + salt + body)
    outcome = []
    for given in (passphrase, passphrase[::-1] + b"!"):
        env = dict(os.environ, P=given.decode())
        r = subprocess.run([vdes, "decrypt", "-q", "--pass", "env:P", "-i", path], capture_output=True, env=env)
        if r.returncode == 0:
            outcome.append("plaintext" if r.stdout == plain else "other bytes")
        elif b"more than one" in r.stderr:
            outcome.append("refused: a tie")
        else:
            outcome.append("refused")
    os.unlink(path)
    return cipher, outcome[0], outcome[1], checking_pairs(passphrase, salt, body)


def main():
    vdes = os.path.abspath(sys.argv[1])
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rngs = [random.Random(seed * 1000003 + i) for i in range(trials)]
    results = []
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        results = list(pool.map(lambda i: trial(vdes, folder, i, rngs[i]), range(trials)))
    print(f"{trials} random openssl passphrase files (seed {seed}), decrypted with no --cipher, --kdf or --md:\n")
    print(f"{'':>28} {'right passphrase':>18} {'wrong passphrase':>18}")
    for name in ("plaintext", "other bytes", "refused: a tie", "refused"):
        right = sum(r[1] == name for r in results)
        wrong = sum(r[2] == name for r in results)
        print(f"{name:>28} {right:>10} {100 * right / trials:6.2f}% {wrong:>10} {100 * wrong / trials:6.2f}%")
    print("\nper cipher, right passphrase: ties refused")
    for cipher in CIPHERS:
        rows = [r for r in results if r[0] == cipher]
        ties = sum(r[1] == "refused: a tie" for r in rows)
        print(f"{cipher:>28} {ties:>6} of {len(rows):>6} {100 * ties / max(len(rows), 1):6.2f}%")
    several = sum(r[3] > 1 for r in results)
    print(f"\nfiles where more than one of the 12 pairs checks (what refusing every such file would cost): "
          f"{several} {100 * several / trials:.2f}%")


if __name__ == "__main__":
    main()
