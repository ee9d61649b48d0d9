# SPDX-License-Identifier: MIT
"""The producers that run in a process of their own: Java's JCE (and Bouncy Castle's provider
through it), crypto-js, Go's crypto/des and Perl's Crypt::CBC each as one process for a whole batch
of jobs (see producers/), and openssl enc and the mcrypt tool as one process a case (small C
programs start fast).

A job is one line of space-separated name=value fields, bytes in hex and - for none; the helper
answers each with one line, "ok HEX [KEYHEX]" or "error MESSAGE".
"""

import os
import shutil
import subprocess

from interop_table import PBES1_ITERATIONS, PBKDF2_ITERATIONS

_HERE = os.path.dirname(os.path.abspath(__file__))
_CRYPTO_JS = "/usr/share/javascript/cryptojs/components"  # Debian's libjs-cryptojs
_BCPROV = "/usr/share/java/bcprov.jar"  # Debian's libbcprov-java


def _hex(data):
    return data.hex() if data else "-"


class ProducerError(Exception):
    """What the producer answered instead of a result."""


class BatchHelper:
    # Which producers take Triple DES keys of 24 bytes only: des-ede (keying option 2, K3 = K1)
    # reaches them as K1 K2 K1.
    wants_three_keys = True

    def __init__(self, name, command, check, install, work):
        self.name, self._command, self._work = name, command, work
        self.unavailable = None
        if not shutil.which(command[0]) or not check():
            self.unavailable = f"{name} is not installed ({install})"

    def _env(self):
        return dict(os.environ)

    def _key(self, case):
        if case.cipher == "des-ede" and self.wants_three_keys:
            return case.key + case.key[:8]
        return case.key

    def _job(self, case, op, data):
        fields = {"op": op, "cipher": case.cipher, "mode": case.mode, "padding": case.padding, "keying": case.keying,
                  "form": case.form, "key": _hex(self._key(case)), "iv": _hex(case.iv),
                  "text": _hex(case.text_key.encode()), "pass": _hex(case.passphrase.encode()),
                  "salt": _hex(case.salt), "iter": str(PBES1_ITERATIONS), "data": _hex(data)}
        return " ".join(f"{name}={value}" for name, value in fields.items())

    def _batch(self, jobs, derived_keys=None):
        if not jobs:
            return []
        result = subprocess.run(self._command, input="\n".join(jobs) + "\n", capture_output=True, text=True,
                                env=self._env(), cwd=self._work, timeout=600)
        lines = result.stdout.splitlines()
        if len(lines) != len(jobs):
            raise RuntimeError(f"{self.name} answered {len(lines)} of {len(jobs)} jobs (exit {result.returncode}): "
                               f"{result.stderr.strip()[-2000:]}")
        answers = []
        for line in lines:
            status, _, rest = line.partition(" ")
            if status != "ok":
                answers.append(ProducerError(rest))
                continue
            fields = rest.split()
            answers.append(b"" if fields[0] == "-" else bytes.fromhex(fields[0]))
            if derived_keys is not None:
                derived_keys.append(bytes.fromhex(fields[1]) if len(fields) > 1 else None)
        return answers

    def encrypt(self, cases):
        derived = []
        answers = self._batch([self._job(case, "enc", case.plaintext) for case in cases], derived)
        for case, key in zip(cases, derived):
            if key is not None:  # RandomIV: the key the producer derived from the passphrase
                case.key = key
        return answers

    def decrypt(self, cases, ciphertexts):
        return self._batch([self._job(case, "dec", data) for case, data in zip(cases, ciphertexts)])


def _quiet(*command):
    try:
        return subprocess.run(command, capture_output=True, timeout=120).returncode == 0
    except OSError:
        return False


class GoHelper(BatchHelper):
    def _env(self):
        env = dict(os.environ)
        # The build cache in the test's own folder (HOME may be unset or read-only), no module proxy.
        env.update(GOCACHE=os.path.join(self._work, "go-cache"), GOPATH=os.path.join(self._work, "go-path"),
                   GO111MODULE="off", GOPROXY="off", GOFLAGS="", GOTOOLCHAIN="local")
        return env


def java(work):
    return BatchHelper("java", ["java", os.path.join(_HERE, "producers", "JceBatch.java")],
                       lambda: _quiet("javac", "-version"), "openjdk-17-jdk-headless", work)


def bouncycastle(work):
    return BatchHelper("bouncycastle", ["java", "-cp", _BCPROV, os.path.join(_HERE, "producers", "JceBatch.java"), "BC"],
                       lambda: os.path.exists(_BCPROV) and _quiet("javac", "-version"),
                       "libbcprov-java, openjdk-17-jdk-headless", work)


def crypto_js(work):
    return BatchHelper("crypto-js", ["node", os.path.join(_HERE, "producers", "crypto_js_batch.js"), _CRYPTO_JS],
                       lambda: os.path.exists(os.path.join(_CRYPTO_JS, "tripledes.js")), "libjs-cryptojs, nodejs", work)


def go(work):
    return GoHelper("go", ["go", "run", os.path.join(_HERE, "producers", "go_des_batch.go")],
                    lambda: True, "golang-go", work)


def crypt_cbc(work):
    return BatchHelper("crypt-cbc", ["perl", os.path.join(_HERE, "producers", "crypt_cbc_batch.pl")],
                       lambda: _quiet("perl", "-MCrypt::CBC", "-MCrypt::DES", "-MCrypt::DES_EDE3", "-e", "1"),
                       "libcrypt-cbc-perl, libcrypt-des-perl, libcrypt-des-ede3-perl", work)


class Openssl:
    """openssl enc, one process a case: keys and IVs on its command line (its own interface),
    the passphrase through its env: source."""

    name = "openssl"

    def __init__(self, work):
        self.unavailable = None
        if not _quiet("openssl", "enc", "-des-ede3-cbc", "-K", "00" * 24, "-iv", "00" * 8, "-in", os.devnull):
            self.unavailable = "openssl is not installed (openssl)"

    def _run(self, case, data, decrypt):
        args = ["openssl", "enc", f"-{case.cipher}-{case.mode}", "-provider", "legacy", "-provider", "default"]
        env = dict(os.environ)
        if case.keying == "key":
            args += ["-K", case.key.hex()] + (["-iv", case.iv.hex()] if case.mode != "ecb" else [])
        else:
            kdf, md = case.keying.split("-", 1)
            args += ["-pass", "env:VDES_INTEROP_PASS", "-md", md]
            if kdf == "pbkdf2":
                args += ["-pbkdf2", "-iter", str(PBKDF2_ITERATIONS)]
            env["VDES_INTEROP_PASS"] = case.passphrase
        if case.padding == "none":
            args.append("-nopad")
        if decrypt:
            args.append("-d")
        result = subprocess.run(args, input=data, capture_output=True, env=env, timeout=120)
        if result.returncode != 0:
            return ProducerError(result.stderr.decode(errors="replace").strip())
        return result.stdout

    def encrypt(self, cases):
        return [self._run(case, case.plaintext, False) for case in cases]

    def decrypt(self, cases, ciphertexts):
        return [self._run(case, data, True) for case, data in zip(cases, ciphertexts)]


class Mcrypt:
    """The mcrypt tool, one process a case, with --bare: the file is the IV mcrypt draws (none in
    ECB) and the ciphertext. The key goes through its environment as hex (its raw-key mode), not
    its command line."""

    name = "mcrypt"
    MODES = {"ecb": "ecb", "cbc": "cbc", "cfb8": "cfb", "cfb": "ncfb", "ofb8": "ofb", "ofb": "nofb"}

    def __init__(self, work):
        self.unavailable = None
        if not shutil.which("mcrypt"):
            self.unavailable = "mcrypt is not installed (mcrypt)"

    def _run(self, case, data, decrypt):
        key = case.key + case.key[:8] if case.cipher == "des-ede" else case.key  # K1 K2 K1
        args = ["mcrypt", "--bare", "--quiet", "--force", "--algorithm", "des" if case.cipher == "des" else "tripledes",
                "--mode", self.MODES[case.mode]]
        if decrypt:
            args.append("--decrypt")
        env = dict(os.environ, MCRYPT_KEY=key.hex(), MCRYPT_KEY_MODE="hex")
        result = subprocess.run(args, input=data, capture_output=True, env=env, timeout=120)
        if result.returncode != 0:
            return ProducerError(result.stderr.decode(errors="replace").strip())
        return result.stdout

    def encrypt(self, cases):
        out = []
        for case in cases:
            written = self._run(case, case.plaintext, False)
            if case.mode != "ecb" and case.keying == "key" and not isinstance(written, Exception):
                case.iv, written = written[:8], written[8:]  # the IV mcrypt drew is the case's now
            out.append(written)
        return out

    def decrypt(self, cases, ciphertexts):
        # With the key alone the case's IV goes in front; with ivprefix it is there already.
        return [self._run(case, (case.iv if case.mode != "ecb" and case.keying == "key" else b"") + data, True)
                for case, data in zip(cases, ciphertexts)]
