# SPDX-License-Identifier: MIT
"""The interoperability table: which producer writes and reads which DES data.

A row is a product: every cipher x mode x padding x keying x form it names, each at every length
of LENGTHS (a padding of none in ECB or CBC, or a row marked whole-blocks, keeps only whole
blocks). Each case runs both ways,
the producer encrypting and vdes decrypting, then vdes encrypting and the producer decrypting;
a header vdes only reads runs the first way alone.

Keyings: key (a random key and IV in hex); text and short-text (a key given as text, as the
producer's API takes it: its first bytes, zero-padded); evp-MD and pbkdf2-MD (openssl's Salted__
format, EVP_BytesToKey with digest MD or PBKDF2 with HMAC-MD); pbes1-md5 (PKCS #5 v1.5 PBES1, the
ciphertext alone, salt and count kept apart); randomiv (Crypt::CBC's RandomIV header); ivprefix
(a key, and the IV in front of the ciphertext, drawn by whoever encrypts: vdes --iv-prefix).
Forms: raw bytes, or b64-line (base64 on one line, as crypto-js writes it).
"""

import dataclasses
import itertools
import random

LENGTHS = (0, 1, 7, 8, 9, 4095, 4097, 3 * 65536 + 3)

# (producer, ciphers, modes, paddings, keyings, forms[, whole-blocks])
CIPHER_TABLE = [
    ("pycryptodome", "des des-ede des-ede3", "ecb cbc", "pkcs7 x923 iso7816 none", "key", "raw"),
    ("pycryptodome", "des des-ede des-ede3", "cfb8 cfb ofb", "none", "key", "raw"),
    ("pycryptodome", "des des-ede des-ede3", "cbc", "pkcs7", "pbkdf2-sha1 pbkdf2-sha256 pbkdf2-sha512", "raw"),
    ("pycryptodome", "des", "cbc", "pkcs7", "pbes1-md5", "raw"),
    ("pycryptodome", "des des-ede des-ede3", "cbc", "pkcs7", "ivprefix", "raw b64-line"),
    ("pycryptodome", "des des-ede des-ede3", "cfb8 cfb ofb", "none", "ivprefix", "raw"),
    ("botan", "des des-ede des-ede3", "cbc", "pkcs7 x923 iso7816 none", "key", "raw"),
    ("botan", "des des-ede des-ede3", "ecb cfb cfb8 ofb", "none", "key", "raw"),
    ("java", "des des-ede des-ede3", "ecb cbc", "pkcs7 iso10126 none", "key", "raw"),
    ("java", "des des-ede des-ede3", "cfb cfb8 ofb ofb8", "none", "key", "raw"),
    ("java", "des", "cfb cfb8", "pkcs7", "key", "raw"),
    ("java", "des des-ede3", "cbc", "pkcs7", "text", "raw"),
    ("java", "des", "cbc", "pkcs7", "pbes1-md5", "raw"),
    ("java", "des des-ede des-ede3", "cbc", "pkcs7", "ivprefix", "raw"),
    ("java", "des des-ede des-ede3", "cfb cfb8 ofb ofb8", "none", "ivprefix", "raw"),
    ("crypto-js", "des des-ede des-ede3", "ecb cbc", "pkcs7 x923 iso7816 iso10126 zero none", "key", "raw"),
    ("crypto-js", "des des-ede des-ede3", "cfb ofb", "none", "key", "raw"),
    ("crypto-js", "des des-ede3", "cbc", "pkcs7", "evp-md5", "raw b64-line"),
    ("crypto-js", "des des-ede3", "cbc", "pkcs7", "evp-sha1 evp-sha256 evp-sha512", "raw"),
    ("crypto-js", "des des-ede3", "cbc", "pkcs7", "text", "raw"),
    ("crypto-js", "des", "cbc", "pkcs7", "short-text", "raw"),
    ("go", "des des-ede des-ede3", "ecb cbc", "pkcs7 none", "key", "raw"),
    ("go", "des des-ede des-ede3", "cfb ofb", "none", "key", "raw"),
    ("crypt-cbc", "des des-ede3", "cbc", "pkcs7 iso7816 space zero none", "key", "raw"),
    ("crypt-cbc", "des des-ede3", "ofb", "none", "key", "raw"),
    # Crypt::CBC's CFB writes a last partial block as a whole one (a string XOR keeps the longer
    # operand), so it meets other CFB data on whole blocks only.
    ("crypt-cbc", "des des-ede3", "cfb", "none", "key", "raw", "whole-blocks"),
    ("crypt-cbc", "des des-ede3", "cbc", "pkcs7", "evp-md5 evp-sha256 pbkdf2-sha256", "raw"),
    ("crypt-cbc", "des", "cbc", "pkcs7", "randomiv", "raw"),
    # Bouncy Castle's provider through the same JCE producer (its paddings and its 8-bit OFB). Its
    # JCE X923Padding writes random bytes before the count (ANSI X9.23 lets them be any), and reads
    # the zeros vdes writes.
    ("bouncycastle", "des des-ede des-ede3", "ecb cbc", "pkcs7 x923 iso7816 iso10126 zero", "key", "raw"),
    ("bouncycastle", "des des-ede des-ede3", "cfb cfb8 ofb ofb8", "none", "key", "raw"),
    # The mcrypt tool with --bare (the IV it draws in front): its padding in ECB and CBC; its
    # cfb, ncfb, ofb and nofb are cfb8, cfb, ofb8 and ofb. des-ede reaches it as K1 K2 K1.
    ("mcrypt", "des des-ede des-ede3", "ecb cbc", "mcrypt", "key", "raw"),
    ("mcrypt", "des des-ede des-ede3", "cfb8 cfb ofb8 ofb", "none", "key", "raw"),
    ("mcrypt", "des des-ede des-ede3", "cbc", "mcrypt", "ivprefix", "raw"),
    ("mcrypt", "des des-ede des-ede3", "cfb8 cfb ofb8 ofb", "none", "ivprefix", "raw"),
    ("openssl", "des-ede des-ede3", "ecb cbc", "pkcs7 none", "key", "raw"),
    ("openssl", "des-ede des-ede3", "cfb ofb", "none", "key", "raw"),
    ("openssl", "des des-ede3", "cfb8", "none", "key", "raw"),
    ("openssl", "des des-ede des-ede3", "cbc", "pkcs7", "evp-sha1 evp-sha512 pbkdf2-sha512", "raw"),
]

# MACs and key check values: vdes computes, the producer's value must match, and vdes --expect
# must accept the producer's value and refuse it with one bit changed.
# (producer, algorithm, ciphers, paddings, bits)
MAC_TABLE = [
    ("botan", "cbc", "des des-ede des-ede3", "zero iso7816 pkcs7", "64 32"),
    ("botan", "retail", "des", "zero iso7816 pkcs7", "64 32"),
]
KCV_TABLE = [
    ("botan", "des des-ede des-ede3"),
]

# Producers that write nothing for an empty message under zero padding and cannot read the one
# zero block that ISO/IEC 9797-1 method 1 (and vdes) writes for it.
NO_EMPTY_ZERO_BLOCK = {"crypto-js"}

KEY_BYTES = {"des": 8, "des-ede": 16, "des-ede3": 24}
HEADER_READ_ONLY = {"randomiv"}  # vdes reads this header; it writes none
PBKDF2_ITERATIONS = 10000  # openssl enc's and Crypt::CBC's default
PBES1_ITERATIONS = 1000


@dataclasses.dataclass
class CipherCase:
    producer: str
    cipher: str
    mode: str
    padding: str
    keying: str
    form: str
    length: int
    key: bytes = b""
    iv: bytes = b""
    text_key: str = ""  # keyings text, short-text
    passphrase: str = ""  # passphrase keyings
    salt: bytes = b""  # pbes1-md5 (the others' salt is the producer's own choice)
    plaintext: bytes = b""

    @property
    def name(self):
        return f"{self.producer} {self.cipher} {self.mode} {self.padding} {self.keying} {self.form} len={self.length}"

    @property
    def both_ways(self):
        return self.keying not in HEADER_READ_ONLY


@dataclasses.dataclass
class MacCase:
    producer: str
    algorithm: str  # cbc, retail, kcv
    cipher: str
    padding: str
    bits: int
    length: int
    key: bytes = b""
    message: bytes = b""

    @property
    def name(self):
        if self.algorithm == "kcv":
            return f"{self.producer} kcv {self.cipher}"
        return f"{self.producer} {self.algorithm}-mac {self.cipher} {self.padding} bits={self.bits} len={self.length}"


def _lengths(mode, padding, limit):
    if limit == "whole-blocks" or (padding == "none" and mode in ("ecb", "cbc")):
        return sorted({n - n % 8 for n in LENGTHS})
    return LENGTHS


def _ascii(rng, n):
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    return "".join(rng.choice(alphabet) for _ in range(n))


def _fill_cipher_case(case):
    rng = random.Random(case.name)  # a fixed seed per case: the same bytes every run
    case.key = rng.randbytes(KEY_BYTES[case.cipher])
    case.iv = rng.randbytes(8)
    case.plaintext = rng.randbytes(case.length)
    if case.padding == "zero" and case.plaintext.endswith(b"\0"):
        case.plaintext = case.plaintext[:-1] + b"\x5a"  # zero padding cannot keep trailing zeros
    if case.padding == "space" and case.plaintext.endswith(b" "):
        case.plaintext = case.plaintext[:-1] + b"\x5a"  # nor space padding trailing spaces
    if case.keying == "text":  # longer than the key: the producers take its first bytes
        case.text_key = _ascii(rng, KEY_BYTES[case.cipher] + 6)
    elif case.keying == "short-text":  # shorter than the key: zero-padded
        case.text_key = _ascii(rng, 5)
    elif case.keying != "key":
        case.passphrase = "pass-" + _ascii(rng, 11)
        case.salt = rng.randbytes(8)
    return case


def cipher_cases(producer):
    cases = []
    for row in CIPHER_TABLE:
        if row[0] != producer:
            continue
        ciphers, modes, paddings, keyings, forms = (column.split() for column in row[1:6])
        limit = row[6] if len(row) > 6 else None
        for cipher, mode, padding, keying, form in itertools.product(ciphers, modes, paddings, keyings, forms):
            for length in _lengths(mode, padding, limit):
                cases.append(_fill_cipher_case(CipherCase(producer, cipher, mode, padding, keying, form, length)))
    return cases


def mac_cases(producer):
    cases = []
    for row in MAC_TABLE:
        if row[0] != producer:
            continue
        algorithm = row[1]
        ciphers, paddings, bits = (column.split() for column in row[2:])
        for cipher, padding, width in itertools.product(ciphers, paddings, bits):
            for length in LENGTHS:
                case = MacCase(producer, algorithm, cipher, padding, int(width), length)
                rng = random.Random(case.name)
                case.key = rng.randbytes(16 if algorithm == "retail" else KEY_BYTES[cipher])
                case.message = rng.randbytes(length)
                cases.append(case)
    for row in KCV_TABLE:
        if row[0] != producer:
            continue
        for cipher in row[1].split():
            case = MacCase(producer, "kcv", cipher, "", 24, 0)
            case.key = random.Random(case.name).randbytes(KEY_BYTES[cipher])
            cases.append(case)
    return cases


def producers():
    return sorted({row[0] for row in CIPHER_TABLE + MAC_TABLE + KCV_TABLE})
