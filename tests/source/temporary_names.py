#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Temporary names in the tests, benchmarks, fuzzers, examples and scripts come from mkstemp /
mkdtemp (or mktemp(1), or O_TMPFILE) in $TMPDIR, never a fixed or PID-made name in a folder
that everyone can write: another user can make such a name first (a link to a file of the
caller's, a folder of their own), and these programs run as root.

    temporary_names.py SOURCE_ROOT

A line is refused when it
  - makes a name from the process ID (getpid() into a string, $$ in a script, os.getpid());
  - names the system's temporary folder (temp_directory_path(), testing::TempDir(), TMPDIR,
    P_tmpdir, tempfile.gettempdir()) or a shared folder (/tmp, /var/tmp, /dev/shm, /run/lock)
    other than to hand it to mkstemp/mkdtemp/mktemp or O_TMPFILE within the next two lines;
  - calls tmpnam, tempnam, mktemp(3), tempfile.mktemp or `mktemp -u`, which give a name and no file.
Before the sources, the rules are tried on lines known to be wrong and lines known to be right.
"""
import pathlib
import re
import sys

SCANNED = ["tests", "benchmarks", "fuzz", "examples", "scripts", "cmake", "CMakeLists.txt"]
SUFFIXES = {".cpp", ".cc", ".h", ".hpp", ".c", ".sh", ".py", ".cmake", ".in", ".txt"}

PID_NAME = [
    re.compile(r"to_string\s*\(\s*(::)?getpid\s*\(\s*\)\s*\)"),
    re.compile(r"printf\s*\(.*getpid\s*\("),
    re.compile(r"os\.getpid\s*\("),
]
SHELL_PID = re.compile(r"\$\$|\$\{\$\}")
NAME_ONLY = re.compile(r"\b(tmpnam|tempnam|mktemp)\s*\(|tempfile\.mktemp\b|\bmktemp\b[^\n]*\s(-u|--dry-run)\b")
TEMPORARY_FOLDER = re.compile(
    r"temp_directory_path\s*\(|testing::TempDir\s*\(|\bTMPDIR\b|\bP_tmpdir\b|gettempdir\s*\("
    r"|(?<![\w.])/(tmp|var/tmp|dev/shm|run/lock)\b")
MADE_PRIVATE = re.compile(r"XXXXXX|\bmkstemp|\bmkdtemp|\bmktemp\b|O_TMPFILE|tempfile\.(mkstemp|mkdtemp|TemporaryDirectory|NamedTemporaryFile)")
C_COMMENT = re.compile(r"^\s*(//|\*|/\*)")
HASH_COMMENT = re.compile(r"^\s*#")
SCRIPTS = {".sh", ".py", ".cmake", ".txt"}  # hash comments; $$ is the shell's process ID


def problems(lines, shell):
    """(line number, what is wrong) for each refused line; `shell`: a script's (or CMake's) lines."""
    found = []
    for number, line in enumerate(lines, 1):
        if (HASH_COMMENT if shell else C_COMMENT).match(line):
            continue
        window = "\n".join(lines[number - 1:number + 2])
        if any(rule.search(line) for rule in PID_NAME) or (shell and SHELL_PID.search(line)):
            found.append((number, "a name made from the process ID"))
        elif NAME_ONLY.search(line):
            found.append((number, "a call that gives a name and makes no file"))
        elif TEMPORARY_FOLDER.search(line) and not MADE_PRIVATE.search(window):
            found.append((number, "a name in a shared folder that mkstemp/mkdtemp did not make"))
    return found


KNOWN_WRONG = [  # (text, is a script)
    ('const std::string input = testing::TempDir() + "api_botan_mac_input." + std::to_string(getpid()) + ".txt";', False),
    ('const std::string out = (folder / ("varo-des-consumer-" + std::to_string(::getpid()))).string();', False),
    ('const std::filesystem::path folder = std::filesystem::temp_directory_path();', False),
    ('dir_ = std::filesystem::temp_directory_path() / "des_public_paths";', False),
    ('std::ofstream out("/tmp/vdes-out");', False),
    ('char* name = tmpnam(nullptr);', False),
    ('out=/tmp/vdes.$$', True),
    ('out="$TMPDIR/vdes-out"', True),
    ('dir=$(mktemp -u)', True),
    ('with open(os.path.join(tempfile.gettempdir(), "x"), "w") as f:', True),
    ('name = "/dev/shm/interop-%d" % os.getpid()', True),
]
KNOWN_RIGHT = [
    ('std::string pattern = (fs::temp_directory_path() / "des-test-XXXXXX").string();', False),
    ('const char* folder = std::getenv("TMPDIR");\nconst int fd = open(folder, O_TMPFILE | O_RDWR, 0600);', False),
    ('tcsetpgrp(tty, getpid());', False),
    ('dir=$(mktemp -d "${TMPDIR:-/tmp}/vdes-interrupt-XXXXXX")', True),
    ('folder=$(mktemp -d) || exit 1', True),
    ('constexpr const char* LockPath = "/run/vdes-test-kernel-protections.lock";', False),
]


def rules_hold():
    ok = True
    for text, shell in KNOWN_WRONG:
        if not problems(text.split("\n"), shell):
            print(f"the rules miss a known wrong line: {text}")
            ok = False
    for text, shell in KNOWN_RIGHT:
        if problems(text.split("\n"), shell):
            print(f"the rules refuse a right line: {text}")
            ok = False
    return ok


def main():
    root = pathlib.Path(sys.argv[1])
    me = pathlib.Path(__file__).resolve()
    if not rules_hold():
        return 1
    files = []
    for top in SCANNED:
        path = root / top
        candidates = [path] if path.is_file() else sorted(p for p in path.rglob("*") if p.is_file())
        files += [p for p in candidates if p.suffix in SUFFIXES and p.resolve() != me]
    if not any(p.name == "process.cpp" for p in files):
        print(f"no sources found under {root}")
        return 1
    refused = 0
    for path in files:
        relative = path.relative_to(root).as_posix()
        lines = path.read_text(errors="replace").split("\n")
        shell = path.suffix in SCRIPTS
        for number, what in problems(lines, shell):
            print(f"{relative}:{number}: {what}:\n    {lines[number - 1].strip()}")
            refused += 1
    print(f"{len(files)} files read, {refused} lines refused")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
