#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws des_compare's results as an SVG chart: MB/s per mode on a log scale, ours on each engine
path beside each peer, and the batch rows (many messages at once) after them.

    build/release/benchmarks/des_compare --benchmark_out=compare.json --benchmark_out_format=json
    scripts/plot-benchmark.py compare.json [more.json ...] docs/performance.svg

Each bar is the best repetition of its run (on a shared machine others only slow a run down).
Several files are the parts of one run split by --benchmark_filter (run side by side on cores of
their own); the chart takes each bar from whichever file has it.
Standard library only.
"""
import json
import math
import re
import sys
from xml.sax.saxutils import escape

# Bar colours: ours on each path, then the peers in the order found.
OURS = {"ours": "#1b5e20", "ours/avx2": "#43a047", "ours/bitslice64": "#81c784", "ours/scalar": "#c8e6c9",
        "ours/neon": "#66bb6a"}
PEER_COLOURS = ["#1565c0", "#ef6c00", "#6a1b9a", "#c62828", "#00838f", "#5d4037"]


def best_rates(paths):
    rates, context = {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        context = context or data.get("context", {})
        add_rates(rates, data)
    return rates, context


def add_rates(rates, data):
    for run in data["benchmarks"]:
        if run.get("run_type") != "iteration" or "rate" not in run:
            continue
        name = run["run_name"] if "run_name" in run else run["name"]
        name = name.removesuffix("/real_time")
        if "|" not in name:
            continue
        label, column = name.split("|", 1)
        if "key setups" in label or column.startswith("ours/EncryptFile"):
            continue
        key = (label, column)
        rates[key] = max(rates.get(key, 0.0), run["rate"] / 1e6)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: plot-benchmark.py COMPARE.json [MORE.json ...] OUT.svg")
    rates, context = best_rates(sys.argv[1:-1])
    labels, columns = [], []
    for label, column in rates:
        if label not in labels:
            labels.append(label)
        if column not in columns:
            columns.append(column)
    # The single-message rows first, in the table's order, then the batch rows.
    batch = [l for l in labels if " x " in l]
    single = [l for l in labels if l not in batch]
    order = {name: i for i, name in enumerate(
        ["ECB encrypt", "ECB decrypt", "CBC encrypt", "CBC decrypt", "CFB encrypt", "CFB decrypt", "OFB encrypt",
         "OFB decrypt", "CFB-8 encrypt", "CFB-8 decrypt"])}
    single.sort(key=lambda l: (l.startswith("3DES"), order.get(l.removeprefix("3DES "), 99)))
    def batch_key(label):
        # "DES CBC enc 512 x 4 KiB, one key": cipher, operation, message size, count, keys.
        m = re.match(r"(\S+) (.+?) (\d+) x (\d+) (KiB|B), (.+)", label)
        if not m:
            return (True, label, 0, 0, False)
        size = int(m.group(4)) * (1024 if m.group(5) == "KiB" else 1)
        return (m.group(1) == "3DES", m.group(2), -size, int(m.group(3)), "each" in m.group(6))

    batch.sort(key=batch_key)
    labels = single + batch
    # Beside each batch row, the best peer's single chain of the same cipher (CBC encryption).
    peer_names = {c for (_, c) in rates if not c.startswith("ours")}
    for label in batch:
        chain = "3DES CBC encrypt" if label.startswith("3DES") else "CBC encrypt"
        best = max((rates[(chain, p)] for p in peer_names if (chain, p) in rates), default=0)
        if best > 0:
            rates[(label, "best peer, one chain")] = best
    if batch:
        columns.append("best peer, one chain")
    ours = [c for c in ["ours", "ours/avx2", "ours/bitslice64", "ours/neon", "ours/scalar", "ours/avx512"] if c in columns]
    # The peers in des_compare's order, so that each keeps its colour from run to run (the runs
    # are interleaved in random order, so the JSON's order is not stable).
    known = ["OpenSSL", "Botan 2", "Nettle", "libgcrypt", "Crypto++"]
    peers = [c for c in columns if not c.startswith("ours") and c != "best peer, one chain"]
    peers.sort(key=lambda p: (known.index(p) if p in known else len(known), p))
    columns = ours + peers + (["best peer, one chain"] if "best peer, one chain" in columns else [])
    colour = dict(OURS)
    colour["best peer, one chain"] = "#9e9e9e"
    colour["ours/avx512"] = OURS["ours"]
    for i, p in enumerate(peers):
        colour[p] = PEER_COLOURS[i % len(PEER_COLOURS)]

    bar, gap, left, width = 7, 8, 270, 640
    lo = 10 ** math.floor(math.log10(max(1e-3, min(rates.values()))))
    hi = 10 ** math.ceil(math.log10(max(rates.values())))
    x_of = lambda v: left + width * (math.log10(max(v, lo)) - math.log10(lo)) / (math.log10(hi) - math.log10(lo))
    rows = [(l, [c for c in columns if (l, c) in rates]) for l in labels]
    height = 60 + sum(len(cs) * bar + gap for _, cs in rows) + 40 + 18 * ((len(columns) + 3) // 4)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 40}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           f'<rect width="100%" height="100%" fill="white"/>',
           f'<text x="10" y="18" font-size="14">DES and Triple DES, MB/s on one core (log scale); '
           f'{escape(str(context.get("num_cpus", "?")))} CPUs, {escape(str(context.get("date", "")))}</text>']
    top = 40
    decade = lo
    while decade <= hi:
        x = x_of(decade)
        out.append(f'<line x1="{x:.1f}" y1="{top - 6}" x2="{x:.1f}" y2="{height - 60}" stroke="#ddd"/>')
        out.append(f'<text x="{x:.1f}" y="{top - 8}" text-anchor="middle">{decade:g}</text>')
        decade *= 10
    y = top
    for label, cs in rows:
        out.append(f'<text x="{left - 6}" y="{y + len(cs) * bar / 2 + 4:.1f}" text-anchor="end">{escape(label)}</text>')
        for c in cs:
            v = rates[(label, c)]
            out.append(f'<rect x="{left}" y="{y}" width="{x_of(v) - left:.1f}" height="{bar - 1}" fill="{colour[c]}">'
                       f'<title>{escape(label)}, {escape(c)}: {v:.0f} MB/s</title></rect>')
            y += bar
        y += gap
    y += 20
    for i, c in enumerate(columns):
        lx, ly = 10 + (i % 4) * 220, y + 18 * (i // 4)
        name = "ours (default path)" if c == "ours" else c
        out.append(f'<rect x="{lx}" y="{ly - 9}" width="12" height="10" fill="{colour[c]}"/>'
                   f'<text x="{lx + 16}" y="{ly}">{escape(name)}</text>')
    out.append("</svg>")
    with open(sys.argv[-1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
