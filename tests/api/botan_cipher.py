#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Botan's ciphers for the cipher API's tests: reads lines "NAME DIRECTION KEYHEX IVHEX DATAHEX"
(NAME as Botan spells a cipher mode, such as DESX/CBC/NoPadding or DESX/CFB(8), or a bare block
cipher such as DESX for ECB; DIRECTION enc or dec; "-" for an empty field) and prints each result
in hex, one a line. Exit 77 without botan2."""
import sys

try:
    import botan2
except ImportError:
    print("python3-botan (botan2) is not installed", file=sys.stderr)
    sys.exit(77)


def field(text):
    return b"" if text == "-" else bytes.fromhex(text)


for line in sys.stdin:
    fields = line.split()
    if not fields:
        continue
    name, direction, key, iv, data = fields[0], fields[1], field(fields[2]), field(fields[3]), field(fields[4])
    if "/" not in name:
        block = botan2.BlockCipher(name)
        block.set_key(key)
        run = block.encrypt if direction == "enc" else block.decrypt
        out = b"".join(bytes(run(data[i:i + 8])) for i in range(0, len(data), 8))
    else:
        cipher = botan2.SymmetricCipher(name, encrypt=direction == "enc")
        cipher.set_key(key)
        cipher.start(iv)
        out = cipher.finish(data)
    print(out.hex() if out else "-")
