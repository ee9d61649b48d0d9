#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Botan's MACs for the cipher API's tests: reads lines "ALGORITHM KEYHEX MESSAGEHEX" (ALGORITHM is
Botan's name: X9.19-MAC, CBC-MAC(DES), CBC-MAC(TripleDES)) and prints each MAC in hex, one a line.
The messages come padded: Botan's own zero padding then adds nothing. Exit 77 without botan2."""
import sys

try:
    import botan2
except ImportError:
    print("python3-botan (botan2) is not installed", file=sys.stderr)
    sys.exit(77)

for line in sys.stdin:
    fields = line.split()
    if not fields:
        continue
    name, key, message = fields[0], fields[1], fields[2] if len(fields) > 2 else ""
    mac = botan2.MsgAuthCode(name)
    mac.set_key(bytes.fromhex(key))
    mac.update(bytes.fromhex(message))
    print(mac.final().hex())
