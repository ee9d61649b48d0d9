#!/usr/bin/env python3
"""Runs one producer's rows of the interoperability table against vdes, both ways.

  interop.py --vdes VDES --producer NAME --work DIR

Prints each failure, the skipped checks by reason, and a closing count. Exit status: 0 when
nothing failed, 1 when something did, 77 when nothing could run (the producer is not installed, or
vdes has none of the options its rows need).
"""

import argparse
import collections
import os
import re
import sys

import helper_producers
import interop_table
import python_producers
import vdes_command

# Faults of vdes that are known and being fixed, as (pattern on the check's name, why). A match
# that fails is counted apart and does not fail the run; a match that passes is told, so the entry
# can go.
KNOWN_FAULTS = [
    (r"-mac \S+ zero bits=\d+ len=8$",
     "vdes mac --padding zero adds a whole zero block to a message of whole blocks (issue 19)"),
]


def make_producer(name, work):
    makers = {
        "pycryptodome": lambda: python_producers.Pycryptodome(),
        "botan": lambda: python_producers.Botan(),
        "java": lambda: helper_producers.java(work),
        "crypto-js": lambda: helper_producers.crypto_js(work),
        "go": lambda: helper_producers.go(work),
        "crypt-cbc": lambda: helper_producers.crypt_cbc(work),
        "openssl": lambda: helper_producers.Openssl(work),
    }
    return makers[name]()


class Tally:
    def __init__(self):
        self.passed, self.failed, self.known = 0, [], []
        self.skipped = collections.Counter()
        self.fixed = []

    def skip(self, reason):
        self.skipped[reason] += 1

    def check(self, name, problem):
        """Counts a check: problem is None when it passed, else what went wrong."""
        known = next((why for pattern, why in KNOWN_FAULTS if re.search(pattern, name)), None)
        if problem is None:
            self.passed += 1
            if known:
                self.fixed.append(name)
        elif known:
            self.known.append(f"{name}: {problem} (known: {known})")
        else:
            self.failed.append(f"{name}: {problem}")

    def report(self, producer):
        for line in self.failed:
            print(f"FAIL {line}")
        for line in self.known:
            print(f"KNOWN FAULT {line}")
        for name in self.fixed:
            print(f"NOW PASSES (remove from KNOWN_FAULTS) {name}")
        for reason, count in sorted(self.skipped.items()):
            print(f"SKIP {count} checks: {reason}")
        known = f", {len(self.known)} known faults" if self.known else ""
        skipped = sum(self.skipped.values())
        print(f"{producer}: {self.passed} passed, {len(self.failed)} failed, {skipped} skipped{known}")


def _differs(got, want):
    if isinstance(got, Exception):
        return f"refused: {got}"
    if got == want:
        return None
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return f"{len(got)} bytes, expected {len(want)}, first difference at byte {at}"


def _vdes_failure(result):
    return f"vdes exit {result.returncode}: {result.stderr.decode(errors='replace').strip()[:300]}"


def run_cipher_cases(vdes, producer, tally):
    cases = interop_table.cipher_cases(producer.name)

    # The producer encrypts, vdes decrypts.
    readable = []
    for case in cases:
        args, secrets, needs = vdes_command.cipher_command(case, "decrypt")
        reason = vdes.missing(needs)
        if reason:
            tally.skip(reason)
        else:
            readable.append(case)
    for case, produced in zip(readable, producer.encrypt(readable)):
        name = f"{case.name} {producer.name}->vdes"
        if isinstance(produced, Exception):
            tally.check(name, f"{producer.name} refused to encrypt: {produced}")
            continue
        args, secrets, _ = vdes_command.cipher_command(case, "decrypt")  # after encrypt: RandomIV's key
        result = vdes.run(args, secrets, produced)
        tally.check(name, _vdes_failure(result) if result.returncode else _differs(result.stdout, case.plaintext))

    # vdes encrypts, the producer decrypts.
    written, ciphertexts = [], []
    for case in cases:
        if not case.both_ways:
            continue
        args, secrets, needs = vdes_command.cipher_command(case, "encrypt")
        reason = vdes.missing(needs)
        if reason:
            tally.skip(reason)
            continue
        result = vdes.run(args, secrets, case.plaintext)
        if result.returncode:
            tally.check(f"{case.name} vdes->{producer.name}", _vdes_failure(result))
            continue
        written.append(case)
        ciphertexts.append(result.stdout)
    # Nothing encrypted without padding (none, zero) is nothing: right, and not handed on, since
    # Botan and Crypt::CBC refuse an empty ciphertext and crypto-js's zero padding loops on one.
    handed = []
    for case, data in zip(written, ciphertexts):
        if data or case.padding not in ("none", "zero"):
            handed.append((case, data))
        else:
            tally.check(f"{case.name} vdes->{producer.name}", None if not case.plaintext else "nothing written")
    handed_cases = [case for case, _ in handed]
    for case, plaintext in zip(handed_cases, producer.decrypt(handed_cases, [data for _, data in handed])):
        tally.check(f"{case.name} vdes->{producer.name}", _differs(plaintext, case.plaintext))


def _flip_last_bit(digits):
    return digits[:-1] + format(int(digits[-1], 16) ^ 1, "x")


def run_mac_cases(vdes, producer, tally):
    cases = []
    for case in interop_table.mac_cases(producer.name):
        reason = vdes.missing(vdes_command.mac_command(case)[2])
        if reason:
            tally.skip(reason)
        else:
            cases.append(case)
    for case, want in zip(cases, producer.mac(cases)):
        if isinstance(want, Exception):
            tally.check(case.name, f"{producer.name} refused: {want}")
            continue
        args, secrets, _ = vdes_command.mac_command(case)
        result = vdes.run(args, secrets, case.message)
        got = result.stdout.decode(errors="replace").strip().lower()
        if result.returncode:
            tally.check(case.name, _vdes_failure(result))
        elif got != want:
            tally.check(case.name, f"vdes gives {got}, {producer.name} {want}")
        elif case.algorithm == "kcv":
            tally.check(case.name, None)
        else:  # vdes accepts the producer's MAC and refuses it with one bit changed
            accepted = vdes.run(*vdes_command.mac_command(case, want)[:2], case.message).returncode
            refused = vdes.run(*vdes_command.mac_command(case, _flip_last_bit(want))[:2], case.message).returncode
            tally.check(case.name, None if (accepted, refused) == (0, 1)
                        else f"--expect gave exit {accepted} for the MAC and {refused} for a wrong one")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vdes", required=True)
    parser.add_argument("--producer", required=True, choices=interop_table.producers())
    parser.add_argument("--work", required=True, help="a folder for the producers' build caches")
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)

    producer = make_producer(options.producer, options.work)
    if producer.unavailable:
        print(f"{options.producer}: skipped: {producer.unavailable}")
        return 77
    vdes = vdes_command.Vdes(options.vdes)
    tally = Tally()
    run_cipher_cases(vdes, producer, tally)
    if hasattr(producer, "mac"):
        run_mac_cases(vdes, producer, tally)
    tally.report(options.producer)
    if tally.failed:
        return 1
    return 0 if tally.passed or tally.known else 77


if __name__ == "__main__":
    sys.exit(main())
