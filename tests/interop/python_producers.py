# SPDX-License-Identifier: MIT
"""The producers that run inside this process: pycryptodome and Botan (python3-botan).

Each takes a list of cases and returns, in order, the bytes it wrote or read, or the exception it
raised. openssl's Salted__ layout (the 8 bytes "Salted__", the salt, the ciphertext) is assembled
here around the library's own derivation and cipher, since neither library writes that header.
"""

import base64
import ctypes

from interop_table import PBES1_ITERATIONS, PBKDF2_ITERATIONS

_BLOCK = 8


def _salted(salt, body):
    return b"Salted__" + salt + body


def _split_salted(data):
    if data[:8] != b"Salted__" or len(data) < 16:
        raise ValueError("no Salted__ header")
    return data[8:16], data[16:]


def _each(cases, step):
    results = []
    for case in cases:
        try:
            results.append(step(case))
        except Exception as error:  # the producer refused: reported with the case
            results.append(error)
    return results


class Pycryptodome:
    name = "pycryptodome"

    def __init__(self):
        try:
            from Cryptodome.Cipher import DES, DES3
            from Cryptodome.Hash import MD5, SHA1, SHA256, SHA512
            from Cryptodome.Protocol import KDF
            from Cryptodome.Util import Padding
        except ImportError as error:
            self.unavailable = f"pycryptodome is not installed (python3-pycryptodome): {error}"
            return
        self.unavailable = None
        self._des, self._des3, self._kdf, self._padding = DES, DES3, KDF, Padding
        self._hashes = {"md5": MD5, "sha1": SHA1, "sha256": SHA256, "sha512": SHA512}

    def _cipher(self, case, key, iv):
        module = self._des if case.cipher == "des" else self._des3
        if case.mode == "ecb":
            return module.new(key, module.MODE_ECB)
        if case.mode == "cbc":
            return module.new(key, module.MODE_CBC, iv=iv)
        if case.mode == "cfb8":
            return module.new(key, module.MODE_CFB, iv=iv)  # pycryptodome's default segment: 8 bits
        if case.mode == "cfb":
            return module.new(key, module.MODE_CFB, iv=iv, segment_size=64)
        return module.new(key, module.MODE_OFB, iv=iv)

    def _key_iv(self, case, salt):
        kdf, md = case.keying.split("-", 1) if case.keying not in ("key", "ivprefix") else ("key", "")
        if kdf == "key":
            return case.key, case.iv
        if kdf == "pbes1":  # PKCS #5 v1.5: MD5 over passphrase and salt, key then IV
            derived = self._kdf.PBKDF1(case.passphrase, salt, 16, count=PBES1_ITERATIONS, hashAlgo=self._hashes[md])
            return derived[:8], derived[8:]
        size = len(case.key) + _BLOCK
        derived = self._kdf.PBKDF2(case.passphrase, salt, size, count=PBKDF2_ITERATIONS,
                                   hmac_hash_module=self._hashes[md])
        return derived[: len(case.key)], derived[len(case.key) :]

    def _pad(self, case, data):
        return data if case.padding == "none" else self._padding.pad(data, _BLOCK, case.padding)

    def _unpad(self, case, data):
        return data if case.padding == "none" else self._padding.unpad(data, _BLOCK, case.padding)

    def encrypt(self, cases):
        def step(case):
            key, iv = self._key_iv(case, case.salt)
            if case.keying == "ivprefix":  # as application code does it: a fresh IV, stored first
                cipher = self._cipher(case, key, None)  # pycryptodome draws the IV
                data = cipher.iv + cipher.encrypt(self._pad(case, case.plaintext))
                return base64.b64encode(data) if case.form == "b64-line" else data
            body = self._cipher(case, key, iv).encrypt(self._pad(case, case.plaintext))
            return _salted(case.salt, body) if case.keying.startswith("pbkdf2") else body

        return _each(cases, step)

    def decrypt(self, cases, ciphertexts):
        def step(pair):
            case, data = pair
            salt = case.salt
            if case.keying.startswith("pbkdf2"):
                salt, data = _split_salted(data)
            key, iv = self._key_iv(case, salt)
            if case.keying == "ivprefix":
                if case.form == "b64-line":
                    data = base64.b64decode(data, validate=True)
                if len(data) < _BLOCK:
                    raise ValueError(f"{len(data)} bytes: shorter than the IV")
                iv, data = data[:_BLOCK], data[_BLOCK:]
            return self._unpad(case, self._cipher(case, key, iv).decrypt(data))

        return _each(list(zip(cases, ciphertexts)), step)


_BOTAN_PADDING = {"pkcs7": "PKCS7", "x923": "X9.23", "iso7816": "OneAndZeros", "none": "NoPadding"}


class Botan:
    name = "botan"

    def __init__(self):
        try:
            import botan2
        except ImportError as error:
            self.unavailable = f"Botan's Python module is not installed (python3-botan): {error}"
            return
        self.unavailable = None
        self._botan = botan2

    def _algorithm(self, case):
        block = "DES" if case.cipher == "des" else "TripleDES"  # TripleDES takes K1K2 or K1K2K3
        if case.mode == "cbc":
            return f"{block}/CBC/{_BOTAN_PADDING[case.padding]}"
        return {"cfb": f"{block}/CFB", "cfb8": f"{block}/CFB(8)", "ofb": f"{block}/OFB"}[case.mode]

    def _run(self, case, data, encrypt):
        if case.mode == "ecb":  # Botan has no ECB mode: the block cipher over whole blocks
            block = self._botan.BlockCipher("DES" if case.cipher == "des" else "TripleDES")
            block.set_key(case.key)
            if len(data) % _BLOCK:
                raise ValueError("ECB without padding needs whole blocks")
            if not data:
                return b""
            return bytes(block.encrypt(data) if encrypt else block.decrypt(data))
        cipher = self._botan.SymmetricCipher(self._algorithm(case), encrypt=encrypt)
        cipher.set_key(case.key)
        cipher.start(case.iv)
        return self._finish(cipher, data)

    def _finish(self, cipher, data):
        # The wrapper's finish() sizes its output as its input, which padding outgrows: call the
        # library with room for the padding block.
        lib, handle = self._botan._DLL, cipher._SymmetricCipher__obj
        out = ctypes.create_string_buffer(len(data) + 2 * _BLOCK)
        written, consumed = ctypes.c_size_t(0), ctypes.c_size_t(0)
        lib.botan_cipher_update(handle, ctypes.c_uint32(1), out, ctypes.c_size_t(len(out)), ctypes.byref(written),
                                data, ctypes.c_size_t(len(data)), ctypes.byref(consumed))
        return out.raw[: written.value]

    def encrypt(self, cases):
        return _each(cases, lambda case: self._run(case, case.plaintext, True))

    def decrypt(self, cases, ciphertexts):
        return _each(list(zip(cases, ciphertexts)), lambda pair: self._run(pair[0], pair[1], False))

    def mac(self, cases):
        """The producer's MAC (or key check value) of each case as hex digits."""

        def step(case):
            if case.algorithm == "kcv":
                block = self._botan.BlockCipher("DES" if case.cipher == "des" else "TripleDES")
                block.set_key(case.key)
                return bytes(block.encrypt(bytes(_BLOCK)))[:3].hex()
            name = "X9.19-MAC" if case.algorithm == "retail" else (
                "CBC-MAC(DES)" if case.cipher == "des" else "CBC-MAC(TripleDES)")
            mac = self._botan.MsgAuthCode(name)
            mac.set_key(case.key)
            # Padded here to whole blocks: Botan fills a last partial block with zeros itself, but
            # leaves an empty message unpadded (its MAC then the zero block), where ISO/IEC 9797-1
            # method 1 pads to one whole block.
            mac.update(_mac_padding(case.padding, case.message))
            return bytes(mac.final())[: case.bits // 8].hex()

        return _each(cases, step)


def _mac_padding(padding, message):
    if padding == "zero":  # ISO/IEC 9797-1 method 1: zeros up to a positive number of blocks
        return message + bytes(-len(message) % _BLOCK if message else _BLOCK)
    if padding == "iso7816":  # method 2: 0x80, then zeros
        message += b"\x80"
        return message + bytes(-len(message) % _BLOCK)
    count = _BLOCK - len(message) % _BLOCK  # pkcs7
    return message + bytes([count]) * count
