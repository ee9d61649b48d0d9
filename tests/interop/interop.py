#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs one producer's rows of the interoperability table against vdes, or against the C++ cipher
API (des/cipher.h) through its batch driver, both ways.

  interop.py --vdes VDES --producer NAME --work DIR
  interop.py --api-driver DRIVER --producer NAME --work DIR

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

# Faults that are known and being fixed, as (pattern on the check's name, why). A match that fails
# is counted apart and does not fail the run; a match that passes is told, so the entry can go.
KNOWN_FAULTS = []


def make_producer(name, work):
    makers = {
        "pycryptodome": lambda: python_producers.Pycryptodome(),
        "botan": lambda: python_producers.Botan(),
        "java": lambda: helper_producers.java(work),
        "crypto-js": lambda: helper_producers.crypto_js(work),
        "go": lambda: helper_producers.go(work),
        "crypt-cbc": lambda: helper_producers.crypt_cbc(work),
        "openssl": lambda: helper_producers.Openssl(work),
        "bouncycastle": lambda: helper_producers.bouncycastle(work),
        "mcrypt": lambda: helper_producers.Mcrypt(work),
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


def _flip_last_bit(digits):
    return digits[:-1] + format(int(digits[-1], 16) ^ 1, "x")


class VdesSide:
    """vdes, one process a case, through its command line."""

    name = "vdes"

    def __init__(self, binary):
        self._vdes = vdes_command.Vdes(binary)

    def covers(self, case):
        return True

    def skip_reason(self, case, direction):
        if direction == "mac":
            return self._vdes.missing(vdes_command.mac_command(case)[2])
        return self._vdes.missing(vdes_command.cipher_command(case, direction)[2])

    def _run(self, args, secrets, data):
        result = self._vdes.run(args, secrets, data)
        if result.returncode:
            return vdes_command.VdesFailure(result)
        return result.stdout

    def encrypt(self, cases):
        return [self._run(*vdes_command.cipher_command(case, "encrypt")[:2], case.plaintext) for case in cases]

    def decrypt(self, cases, ciphertexts):
        # The command after the producer's encryption: a RandomIV file's key is known only then.
        return [self._run(*vdes_command.cipher_command(case, "decrypt")[:2], data)
                for case, data in zip(cases, ciphertexts)]

    def mac(self, cases):
        results = []
        for case in cases:
            out = self._run(*vdes_command.mac_command(case)[:2], case.message)
            results.append(out if isinstance(out, Exception) else out.decode(errors="replace").strip().lower())
        return results

    def verify(self, cases, macs):
        """What is wrong with mac --expect for each case: it must accept the producer's MAC and
        refuse it with one bit changed."""
        problems = []
        for case, mac in zip(cases, macs):
            accepted = self._vdes.run(*vdes_command.mac_command(case, mac)[:2], case.message).returncode
            refused = self._vdes.run(*vdes_command.mac_command(case, _flip_last_bit(mac))[:2],
                                     case.message).returncode
            problems.append(None if (accepted, refused) == (0, 1)
                            else f"--expect gave exit {accepted} for the MAC and {refused} for a wrong one")
        return problems


class ApiSide(helper_producers.BatchHelper):
    """The C++ cipher API through its batch driver (api_batch.cpp): raw keys and IVs only (or the
    IV in front, Des::Cipher::WithIvPrefix), the passphrase formats and text forms being the tool's."""

    wants_three_keys = False

    def __init__(self, driver, work):
        super().__init__("api", [driver], lambda: True, "the build's api_batch", work)

    def covers(self, case):
        return getattr(case, "keying", "key") in ("key", "ivprefix") and getattr(case, "form", "raw") == "raw"

    def skip_reason(self, case, direction):
        return None

    def mac(self, cases):
        answers = self._batch([self._mac_job(case, "mac") for case in cases])
        return [answer if isinstance(answer, Exception) else answer.hex() for answer in answers]

    def verify(self, cases, macs):
        jobs = []
        for case, mac in zip(cases, macs):
            jobs += [self._mac_job(case, "verify", mac), self._mac_job(case, "verify", _flip_last_bit(mac))]
        answers = self._batch(jobs)
        return [None if (good, bad) == (b"\1", b"\0") else f"Verify answered {good!r} and {bad!r} for a wrong one"
                for good, bad in zip(answers[0::2], answers[1::2])]

    def _mac_job(self, case, op, expect="-"):
        fields = {"op": op, "alg": case.algorithm, "cipher": case.cipher, "padding": case.padding or "-",
                  "bits": str(case.bits), "key": case.key.hex(), "expect": expect,
                  "data": case.message.hex() or "-"}
        return " ".join(f"{name}={value}" for name, value in fields.items())


def run_cipher_cases(side, producer, tally):
    cases = [case for case in interop_table.cipher_cases(producer.name) if side.covers(case)]

    # The producer encrypts, the side decrypts.
    readable = []
    for case in cases:
        reason = side.skip_reason(case, "decrypt")
        if reason:
            tally.skip(reason)
        else:
            readable.append(case)
    handed = []
    for case, produced in zip(readable, producer.encrypt(readable)):
        if isinstance(produced, Exception):
            tally.check(f"{case.name} {producer.name}->{side.name}", f"{producer.name} refused to encrypt: {produced}")
        else:
            handed.append((case, produced))
    for (case, _), plaintext in zip(handed, side.decrypt([c for c, _ in handed], [p for _, p in handed])):
        tally.check(f"{case.name} {producer.name}->{side.name}", _differs(plaintext, case.plaintext))

    # The side encrypts, the producer decrypts.
    writable = []
    for case in cases:
        if not case.both_ways:
            continue
        reason = side.skip_reason(case, "encrypt")
        if reason:
            tally.skip(reason)
        else:
            writable.append(case)
    handed = []
    for case, written in zip(writable, side.encrypt(writable)):
        name = f"{case.name} {side.name}->{producer.name}"
        if isinstance(written, Exception):
            tally.check(name, str(written))
        elif case.padding == "zero" and not case.plaintext and producer.name in interop_table.NO_EMPTY_ZERO_BLOCK:
            # An empty message under zero padding is one zero block, which this producer cannot
            # read back (crypto-js's unpadding loops on it): checked here, not handed on.
            tally.check(name, None if len(written) == 8 else f"wrote {len(written)} bytes, not one block")
        elif written or case.padding != "none":
            handed.append((case, written))
        else:
            # Nothing encrypted without padding is nothing: right, and not handed on, since Botan
            # and Crypt::CBC refuse an empty ciphertext.
            tally.check(name, None if not case.plaintext else "nothing written")
    for (case, _), plaintext in zip(handed, producer.decrypt([c for c, _ in handed], [w for _, w in handed])):
        tally.check(f"{case.name} {side.name}->{producer.name}", _differs(plaintext, case.plaintext))


def run_mac_cases(side, producer, tally):
    cases = []
    for case in interop_table.mac_cases(producer.name):
        reason = side.skip_reason(case, "mac")
        if reason:
            tally.skip(reason)
        else:
            cases.append(case)
    agreed = []
    for case, want, got in zip(cases, producer.mac(cases), side.mac(cases)):
        name = f"{case.name} {side.name}"
        if isinstance(want, Exception):
            tally.check(name, f"{producer.name} refused: {want}")
        elif isinstance(got, Exception):
            tally.check(name, str(got))
        elif got != want:
            tally.check(name, f"{side.name} gives {got}, {producer.name} {want}")
        elif case.algorithm == "kcv":
            tally.check(name, None)
        else:
            agreed.append((case, want))
    for (case, _), problem in zip(agreed, side.verify([c for c, _ in agreed], [w for _, w in agreed])):
        tally.check(f"{case.name} {side.name}", problem)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    target = parser.add_mutually_exclusive_group(required=True)
    target.add_argument("--vdes", help="the vdes binary")
    target.add_argument("--api-driver", help="the cipher API's batch driver")
    parser.add_argument("--producer", required=True, choices=interop_table.producers())
    parser.add_argument("--work", required=True, help="a folder for the producers' build caches")
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)

    producer = make_producer(options.producer, options.work)
    if producer.unavailable:
        print(f"{options.producer}: skipped: {producer.unavailable}")
        return 77
    # Absolute paths: the producers and the driver run in the work folder.
    if options.vdes:
        side = VdesSide(os.path.abspath(options.vdes))
    else:
        side = ApiSide(os.path.abspath(options.api_driver), options.work)
    tally = Tally()
    run_cipher_cases(side, producer, tally)
    if hasattr(producer, "mac"):
        run_mac_cases(side, producer, tally)
    tally.report(f"{options.producer} x {side.name}")
    if tally.failed:
        return 1
    return 0 if tally.passed or tally.known else 77


if __name__ == "__main__":
    sys.exit(main())
