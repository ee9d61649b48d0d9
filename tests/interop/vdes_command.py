# SPDX-License-Identifier: MIT
"""vdes's side of a case: its command line, the features that line needs, and a run.

Keys, key texts and passphrases reach vdes only through env: sources, never on its command line.
A feature counts as present when the command's help names it (the RandomIV header, which no
option names, when vdes reads one); a case needing one that is absent is skipped with that reason,
so the table turns green as the options land.
"""

import os
import re
import subprocess

from interop_table import PBES1_ITERATIONS, PBKDF2_ITERATIONS

KEY_VAR = "VDES_INTEROP_KEY"
PASS_VAR = "VDES_INTEROP_PASS"

# feature: (command whose help must name it, pattern, what is missing)
FEATURES = {
    "cipher": ("encrypt", r"--cipher\b", "--cipher"),
    "cfb8": ("encrypt", r"\bcfb8\b", "-m cfb8"),
    "md": ("encrypt", r"--md\b", "--md"),
    "kdf-evp": ("encrypt", r"\bevp\b", "--kdf evp"),
    "pbes1": ("decrypt", r"\bpbes1-md5\b", "--kdf pbes1-md5"),
    "one-line": ("encrypt", r"(^|[\s,])-A\b", "-A"),
    "iv-prefix": ("encrypt", r"--iv-prefix\b", "--iv-prefix"),
    "key-text": ("encrypt", r"--key-text\b", "--key-text"),
    "mac-alg": ("mac", r"--alg\b", "mac --alg"),
    "mac-cipher": ("mac", r"--cipher\b", "mac --cipher"),
    "kcv-cipher": ("kcv", r"--cipher\b", "kcv --cipher"),
}


class VdesFailure(Exception):
    """vdes refused: its exit status and message."""

    def __init__(self, result):
        message = result.stderr.decode(errors="replace").strip()[:300]
        super().__init__(f"vdes exit {result.returncode}: {message}")


class Vdes:
    def __init__(self, binary):
        self.binary = binary
        self._help = {}
        self._random_iv = None

    def help_text(self, command):
        if command not in self._help:
            result = subprocess.run([self.binary, "help", command], capture_output=True, text=True, timeout=60)
            self._help[command] = result.stdout + result.stderr
        return self._help[command]

    def reads_random_iv(self):
        """Whether decrypt takes the IV from a RandomIV header: without one, and with no IV given,
        vdes refuses CBC as a usage error."""
        if self._random_iv is None:
            header = b"RandomIV" + bytes(8)
            result = self.run(["decrypt", "-q", "--padding", "none", "--key-hex", f"env:{KEY_VAR}"],
                              {KEY_VAR: "00" * 8}, header + bytes(8))
            self._random_iv = result.returncode == 0 and len(result.stdout) == 8
        return self._random_iv

    def missing(self, needs):
        """The first needed feature vdes lacks, as a skip reason, or None."""
        for feature in sorted(needs):
            if feature == "randomiv":
                if not self.reads_random_iv():
                    return "vdes reads no RandomIV header yet"
                continue
            command, pattern, option = FEATURES[feature]
            if not re.search(pattern, self.help_text(command), re.MULTILINE):
                return f"vdes has no {option} yet"
        return None

    def run(self, args, secrets, data):
        env = dict(os.environ)
        env.update(secrets)
        return subprocess.run([self.binary, *args], input=data, capture_output=True, env=env, timeout=120)


def cipher_command(case, direction):
    """(args, secrets, needs) for vdes to encrypt or decrypt the case (direction: encrypt, decrypt)."""
    args, needs = [direction, "-q"], set()
    if case.cipher != "des":
        args += ["--cipher", case.cipher]
        needs.add("cipher")
    elif direction == "decrypt" and case.keying not in ("key", "randomiv", "text", "short-text", "ivprefix"):
        # Named: under a producer's random salt another cipher's padding checks now and then.
        args += ["--cipher", case.cipher]
    args += ["-m", case.mode, "--padding", case.padding]
    if case.mode == "cfb8":
        needs.add("cfb8")
    secrets = {}
    keying = case.keying
    if keying == "key":
        args += ["--key-hex", f"env:{KEY_VAR}"]
        secrets[KEY_VAR] = case.key.hex()
    elif keying == "ivprefix":  # the IV is the ciphertext's first 8 bytes, a fresh one when encrypting
        args += ["--key-hex", f"env:{KEY_VAR}", "--iv-prefix"]
        secrets[KEY_VAR] = case.key.hex()
        needs.add("iv-prefix")
    elif keying == "randomiv":  # the key Crypt::CBC derived; the IV comes from the header
        args += ["--key-hex", f"env:{KEY_VAR}"]
        secrets[KEY_VAR] = case.key.hex()
        needs.add("randomiv")
    elif keying in ("text", "short-text"):
        args += ["--key-text", f"env:{KEY_VAR}"]
        secrets[KEY_VAR] = case.text_key
        needs.add("key-text")
    else:
        args += ["--pass", f"env:{PASS_VAR}"]
        secrets[PASS_VAR] = case.passphrase
        kdf, md = keying.split("-", 1)
        if kdf == "pbes1":
            args += ["--kdf", "pbes1-md5", "--salt-hex", case.salt.hex(), "--iter", str(PBES1_ITERATIONS)]
            needs.add("pbes1")
        elif kdf == "evp" and md in ("md5", "sha256"):  # the synonyms vdes has had
            args += ["--kdf", md]
        elif kdf == "evp":
            args += ["--kdf", "evp", "--md", md]
            needs |= {"kdf-evp", "md"}
        else:
            args += ["--kdf", "pbkdf2", "--iter", str(PBKDF2_ITERATIONS)]
            if md != "sha256":
                args += ["--md", md]
                needs.add("md")
    if keying in ("key", "text", "short-text") and case.mode != "ecb":
        args += ["--iv-hex", case.iv.hex()]  # an IV is not secret: vdes takes it as a value
    if case.form == "b64-line":
        args += ["-a"]
        if direction == "encrypt":
            args += ["-A"]
            needs.add("one-line")
    return args, secrets, needs


def mac_command(case, expect=None):
    """(args, secrets, needs) for vdes mac (or kcv) of the case."""
    secrets = {KEY_VAR: case.key.hex()}
    needs = set()
    if case.algorithm == "kcv":
        args = ["kcv", "--key-hex", f"env:{KEY_VAR}"]
        if case.cipher != "des":
            args += ["--cipher", case.cipher]
            needs.add("kcv-cipher")
        return args, secrets, needs
    args = ["mac", "-q", "--key-hex", f"env:{KEY_VAR}", "--iv-hex", "0" * 16, "--padding", case.padding]
    if case.algorithm != "cbc":
        args += ["--alg", case.algorithm]
        needs.add("mac-alg")
    if case.cipher != "des":
        args += ["--cipher", case.cipher]
        needs.add("mac-cipher")
    if case.bits != 64:
        args += ["--bits", str(case.bits)]
    if expect is not None:
        args += ["--expect", expect]
    return args, secrets, needs
