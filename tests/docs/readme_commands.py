# SPDX-License-Identifier: MIT
"""The README's shell sessions run as shown.

    readme_commands.py README VDES_FOLDER SECTION...

In each named section (a "## " or "### " title), every ```sh block whose lines start with "$ " is
a session: each "$ " line runs, in one bash for all the sections in their order (so a variable or
file one makes is there for the next), in a fresh folder from mkdtemp, with VDES_FOLDER first on
PATH. A command must succeed, and print exactly the lines below it up to the next "$ " line (a
comment after "  # " is the reader's, not the shell's). Exit status 77 (skipped) when openssl is
missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = "@@readme-command-done@@"


def sections(text, titles):
    """The text of each titled section, up to the next title of the same or a higher level."""
    found = []
    for title in titles:
        match = re.search(r"^(#{2,3}) " + re.escape(title) + r"\s*$", text, re.M)
        if not match:
            sys.exit(f"no section '{title}' in the README")
        level = len(match.group(1))
        rest = text[match.end():]
        end = re.search(r"^#{2,%d} " % level, rest, re.M)
        found.append(rest[: end.start()] if end else rest)
    return found


def sessions(section):
    """(command, expected output lines) of each "$ " line of the section's sh blocks."""
    steps = []
    for block in re.findall(r"^```sh\n(.*?)^```", section, re.M | re.S):
        lines = block.splitlines()
        if not lines or not lines[0].startswith("$ "):
            continue
        for line in lines:
            if line.startswith("$ "):
                steps.append((re.sub(r"\s+# .*$", "", line[2:]), []))
            else:
                steps[-1][1].append(line)
    return steps


def main():
    readme, vdes_folder, titles = sys.argv[1], sys.argv[2], sys.argv[3:]
    if shutil.which("openssl") is None:
        print("openssl is not installed: skipped")
        return 77
    text = open(readme, encoding="utf-8").read()
    steps = [step for section in sections(text, titles) for step in sessions(section)]
    if not steps:
        sys.exit("no commands found")
    script = "".join(f"{command}\nprintf '\\n{MARK} %s\\n' $?\n" for command, _ in steps)
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, PATH=os.path.abspath(vdes_folder) + os.pathsep + os.environ.get("PATH", ""))
        result = subprocess.run(["bash", "--norc", "--noprofile"], input=script, capture_output=True, text=True,
                                cwd=folder, env=environment, timeout=300)
    outputs = result.stdout.split(MARK)
    failures = 0
    for index, (command, expected) in enumerate(steps):
        if index + 1 >= len(outputs):
            print(f"FAIL: the session stopped before: {command}\n{result.stderr}")
            return 1
        status = outputs[index + 1].split("\n", 1)[0].strip()
        # The command's output: after the previous status line, before the line break of the mark.
        printed = outputs[index].split("\n", 1)[1] if index > 0 else outputs[index]
        printed = printed[:-1]
        printed_lines = printed.split("\n") if printed else []
        if printed.endswith("\n"):
            printed_lines.pop()
        if status != "0" or printed_lines != expected:
            failures += 1
            print(f"FAIL: $ {command}\n  exit status {status}\n  printed {printed_lines}\n  README shows {expected}")
        else:
            print(f"ok: $ {command}")
    if failures:
        print(result.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
