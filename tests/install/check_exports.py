#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails on any dynamic symbol of an installed library outside the documented API.

    check_exports.py PREFIX CXX [LIBRARY...]

Reads `nm -D --defined-only` of every shared object under PREFIX/lib (or of the LIBRARYs named)
and judges each symbol by rule, not by a list of names:
  - a C++ symbol must belong to namespace Des or Vcl, and no namespace on its path may be an
    internal one (detail, core, internal, impl, an anonymous namespace);
  - a symbol of a class member (functions, data, nested classes, vtables, type information) must
    name a member that a program built against the installed headers can reach: public, or
    protected for a derived class. The compiler decides: for each member a probe derives from the
    class and names the member in a using-declaration; a private member fails to compile;
  - a symbol without C++ mangling must be one of the package entry points (vcl/package_abi.h).
Prints each library with its symbol count, then every refused symbol; exits 1 if any is refused.
"""
import os
import re
import subprocess
import sys
import tempfile

PUBLIC_NAMESPACES = {"Des", "Vcl"}
INTERNAL_NAMESPACES = {"detail", "core", "internal", "impl", "(anonymous namespace)"}
PACKAGE_ENTRY_POINTS = {"Initialize", "Finalize", "PackageResources", "GetPackageInfoTable"}
CLASS_ENTITY = re.compile(r"^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for) ")
THUNK = re.compile(r"^((non-)?virtual thunk to|covariant return thunk to|guard variable for|reference temporary #\d+ for) ")


def shared_objects(prefix):
    for folder, _, files in os.walk(os.path.join(prefix, "lib")):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not re.search(r"\.so(\.|$)", name):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


def dynamic_symbols(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[1] != "A":  # A: a version node, not a symbol
            yield fields[2].split("@")[0]


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True, text=True).stdout
    return out.splitlines()


def strip_templates(text):
    """Removes <...> argument lists and [abi:...] tags."""
    text = re.sub(r"\[abi:[^\]]*\]", "", text)
    out, depth = [], 0
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def qualified_name(demangled):
    """The entity a demangled symbol defines, as its list of scope components."""
    name = strip_templates(CLASS_ENTITY.sub("", THUNK.sub("", demangled)))
    start = name.find("operator")
    if start < 0:
        start = 0
    elif name.startswith("()", start + len("operator")):  # the call operator's own parentheses
        start += len("operator()")
    paren = name.find("(", start)
    if paren >= 0:
        name = name[:paren]
    return [part.strip() for part in name.split("::")]


def judge_by_name(parts):
    if parts[0] not in PUBLIC_NAMESPACES:
        return "outside the namespaces Des and Vcl"
    for part in parts[:-1]:
        if part in INTERNAL_NAMESPACES:
            return f"in the internal namespace {part}"
    return None


def reachable(prefix, cxx, members):
    """For each (scope, member) pair: None if a program can reach it, else why not."""
    headers = []
    include = os.path.join(prefix, "include")
    for top in ("des", "vcl"):  # the project's folders only: PREFIX may be /usr
        for folder, _, files in os.walk(os.path.join(include, top)):
            headers += [os.path.relpath(os.path.join(folder, f), include) for f in files if f.endswith(".h")]
    lines = ["#include <%s>" % h for h in sorted(headers)]
    first = len(lines) + 1
    scopes = sorted({scope for scope, _ in members})
    # A namespace alias compiles only for a namespace: the members of a namespace need no probe.
    for i, scope in enumerate(scopes):
        lines.append(f"namespace varo_scope_{i} = ::{scope};")
    probes = sorted(members)
    for i, (scope, member) in enumerate(probes):
        lines.append(f"struct varo_probe_{i} : ::{scope} {{ using ::{scope}::{member}; }};")
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as tu:
        tu.write("\n".join(lines) + "\n")
    try:
        result = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-fmax-errors=0", "-I", include, tu.name],
                                capture_output=True, text=True)
    finally:
        os.unlink(tu.name)
    failed = {int(m.group(1)) for m in re.finditer(re.escape(tu.name) + r":(\d+):\d+: error", result.stderr)}
    if any(n < first for n in failed):
        sys.exit("the installed headers do not compile:\n" + result.stderr)
    namespaces = {s for i, s in enumerate(scopes) if first + i not in failed}
    verdict = {}
    for i, (scope, member) in enumerate(probes):
        if scope in namespaces:
            verdict[(scope, member)] = None
        elif first + len(scopes) + i in failed:
            verdict[(scope, member)] = f"{member} is not reachable from outside {scope} (private or not declared)"
        else:
            verdict[(scope, member)] = None
    return verdict


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    prefix, cxx = sys.argv[1], sys.argv[2]
    libraries = sys.argv[3:] or list(shared_objects(prefix))
    if not libraries:
        sys.exit(f"no shared object under {prefix}/lib")
    table = []  # (library, raw name, demangled name)
    for library in libraries:
        raw = list(dynamic_symbols(library))
        table += [(library, r, d) for r, d in zip(raw, demangle(raw))]
        print(f"{os.path.relpath(library, prefix)}: {len(raw)} symbols")
    refused, members, judged = [], set(), []
    for library, raw, demangled in table:
        if not raw.startswith("_Z"):
            why = None if raw in PACKAGE_ENTRY_POINTS else "not a C++ name of the API nor a package entry point"
            judged.append((library, demangled, why, None))
            continue
        parts = qualified_name(demangled)
        why = judge_by_name(parts)
        pairs = []
        if why is None:
            # Every step below the namespace: Des::TDES::Burn needs TDES reachable in Des and Burn in TDES.
            for n in range(2, len(parts)):
                scope, member = "::".join(parts[:n]), parts[n]
                if member.startswith("~") or member == parts[n - 1]:
                    continue  # destructors and constructors come with their class
                pairs.append((scope, member))
            members.update(pairs)
        judged.append((library, demangled, why, pairs))
    verdict = reachable(prefix, cxx, members) if members else {}
    for library, demangled, why, pairs in judged:
        for pair in pairs or []:
            why = why or verdict[pair]
        if why:
            refused.append(f"{os.path.relpath(library, prefix)}: {demangled}: {why}")
    for line in refused:
        print("REFUSED " + line)
    print(f"{len(table)} symbols in {len(libraries)} libraries, {len(refused)} refused")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
