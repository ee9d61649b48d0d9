#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints des/engine/bitslice/sboxes_ternary.h: the DES S-boxes as circuits of three-input gates (any
Boolean function of three inputs, as AVX-512's vpternlog computes), from the published circuits of
Y. Sovyn (2024; 23 22 24 17 23 22 23 23 gates), transcribed below as gate lists.

Each box becomes a graph on the raw words r1..r6 and the round-key masks k1..k6, with the key XORs
a_j = r_j ^ k_j (every gate of the circuits has three inputs, so no key XOR merges into one) and the
results XORed into o1..o4. The gates are then ordered, and their operands, so that vpternlog (which
overwrites its first operand) finds an operand used for the last time where it can: a gate that
finds none costs a register copy. Each box is checked here against the S-box tables of
des/engine/tables.h, and by the tests on all inputs and keys.

    scripts/map-ternary-sboxes.py > des/engine/bitslice/sboxes_ternary.h
"""
import pathlib
import random
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TRIES = 2000  # random gate orders per box; the best is kept

# Per box, lines "result x y z T" for result = T(x, y, z) in vpternlog's convention (bit 4x + 2y + z
# of T); a1..a6 are the box's inputs (a1 first), x1..x4 its outputs (x1 first).
PUBLISHED = '''
S1
t0 a3 a2 a1 29
t1 a6 a5 t0 96
t2 a6 a5 a1 35
t3 a4 a3 t2 2e
t4 a5 a2 t1 9c
t5 a4 t0 t4 61
x1 t1 t3 t5 d1
t6 a5 a1 t0 94
t7 a4 t0 t1 6b
t8 a1 t5 t7 d8
t9 a6 a4 a3 89
t10 t0 t1 t9 e9
x2 t6 t8 t10 c6
t11 a6 a2 t7 88
t12 a6 a4 x1 01
t13 a3 a1 t12 b6
t14 a3 t0 t1 7c
t15 a5 t5 t14 79
x4 t11 t13 t15 c6
t16 a4 a1 t2 cd
t17 t8 t12 t16 da
t18 a6 t4 t15 81
x3 t14 t17 t18 e3
S2
t0 a5 a4 a1 69
t1 a6 a3 a2 c1
t2 a6 a5 a1 c7
t3 a4 a3 t2 28
t4 a6 a2 t3 94
x2 t0 t1 t4 d2
t5 a5 a1 t1 19
t6 a5 a2 t0 98
t7 a4 a2 t3 21
t8 a6 a3 t7 09
x1 t5 t6 t8 c9
t9 a6 a1 x1 74
t10 a4 t4 t9 68
t11 a6 a5 x1 4d
t12 a2 x2 t11 69
x4 t9 t10 t12 c5
t13 a5 x1 t10 09
t14 t12 x4 t13 69
t15 t1 t2 x2 b7
t16 a2 t3 t9 e2
t17 t4 t10 t15 92
x3 t14 t16 t17 f2
S3
t0 a5 a3 a1 37
t1 a6 a2 t0 96
t2 a6 a5 a4 63
t3 a4 a1 t2 68
t4 a2 a1 t2 80
x4 t1 t3 t4 c9
t5 a4 t0 t1 62
t6 a4 a3 a2 29
t7 a1 t2 t6 69
t8 a3 a1 x4 ae
t9 a4 a2 t8 19
x1 t5 t7 t9 c9
t10 a6 a5 a2 06
t11 a4 t7 t10 6c
t12 a4 a3 t11 a9
t13 t6 x1 t11 83
t14 a5 x4 t13 26
x2 a3 t12 t14 39
t15 a3 x1 t10 a7
t16 t13 t14 t15 56
t17 a1 t9 x2 0d
t18 a5 x4 x2 4e
t19 a2 x1 t18 96
x3 t16 t17 t19 b8
S4
t0 a5 a4 a1 c9
t1 a3 a2 t0 64
t2 a5 a4 a3 db
t3 a1 t1 t2 6d
t4 a5 a4 a1 93
t5 a3 a2 t4 46
t6 a1 t2 t5 49
t7 a1 t3 t5 2c
t8 a5 t6 t7 16
t9 a3 a2 t8 6a
t10 t2 t3 t6 e4
t11 a4 a2 t10 d8
t12 t3 t9 t11 96
x1 a6 t6 t12 c6
x2 a6 t6 t12 9c
x3 a6 t3 t9 c6
x4 a6 t3 t9 63
S5
t0 a6 a4 a3 46
t1 a5 a1 t0 e9
t2 a6 a2 t1 69
t3 a6 a3 a1 97
t4 a5 a2 t3 27
x2 a4 t2 t4 c9
t5 a6 a2 t3 8c
t6 a5 a2 t0 53
t7 a4 a1 t6 94
t8 a3 a1 x2 25
t9 a6 t1 t8 6e
x3 t5 t7 t9 c6
t10 a4 t0 t1 29
t11 a4 a2 a1 76
t12 a4 t3 t11 b6
t13 a5 a2 a1 1f
t14 a6 x2 t13 6a
x1 t10 t12 t14 c6
t15 a5 a2 x2 b9
t16 a3 x1 t15 e6
t17 t0 t1 t2 6b
t18 t8 t12 t17 24
x4 x3 t16 t18 b4
S6
t0 a6 a5 a1 36
t1 a4 a3 t0 6c
t2 a2 a1 t0 1e
t3 a6 a4 t2 69
t4 a6 a1 t3 3a
t5 t0 t2 t4 d2
x4 t1 t3 t5 c6
t6 a5 t1 t4 96
t7 a4 t3 t5 ba
t8 a6 a4 t6 09
t9 t0 x4 t8 9a
x3 t6 t7 t9 b4
t10 a6 a5 t3 4a
t11 a2 t1 t10 9a
t12 a2 t3 t4 24
t13 a5 t1 t12 a9
x1 t7 t11 t13 e1
t14 a6 a5 x4 51
t15 a2 x3 t14 69
t16 t3 t4 x3 6b
t17 t2 t10 t16 96
x2 x1 t15 t17 3a
S7
t0 a5 a4 a2 59
t1 a6 a5 a4 49
t2 a3 a1 t1 96
t3 a2 a1 t2 b8
t4 a6 a3 t3 9c
x4 t0 t2 t4 36
t5 a1 t0 t4 65
t6 a5 a2 a1 74
t7 a6 t0 t1 49
t8 a6 t2 t5 c2
t9 a6 t7 t8 61
x1 t5 t6 t9 47
t10 a5 t0 t2 69
t11 a4 a1 t7 ab
t12 a4 t1 t3 65
t13 a5 a1 t5 25
t14 a6 t12 t13 c6
x3 t10 t11 t14 74
t15 x4 t5 t11 96
t16 a4 a2 t12 b9
t17 a6 a4 t16 8a
t18 a1 t1 t4 0e
x2 t15 t17 t18 4b
S8
t0 a5 a4 a3 56
t1 a5 a2 t0 1b
t2 a6 a4 t1 96
t3 a6 t0 t2 06
t4 a2 t0 t3 a4
t5 a5 a4 t4 a6
x2 a1 t2 t5 6c
t6 a4 t5 x2 c5
t7 a1 t0 t6 69
t8 a2 a1 t3 17
t9 a5 t6 t8 c9
t10 a4 a2 t9 a6
x4 a6 t7 t10 36
t11 t4 t5 x2 76
t12 a3 a2 t7 9a
t13 a3 t3 t8 24
t14 t6 t10 t13 6e
x1 t11 t12 t14 d1
t15 a4 t1 x1 91
t16 a3 t7 t15 69
t17 t3 t11 t13 ba
t18 t10 x1 t17 5b
x3 t11 t16 t18 47
'''


def lut(table, a, b, c):
    r = 0
    for m in range(8):
        if (table >> m) & 1:
            r |= (a if m & 4 else ~a) & (b if m & 2 else ~b) & (c if m & 1 else ~c)
    return r


OPS = {'And': lambda a, b: a & b, 'Or': lambda a, b: a | b, 'Xor': lambda a, b: a ^ b,
       'AndNot': lambda a, b: a & ~b}


def parse_published():
    """Per box name: (nodes, order, outputs); nodes[name] = (op, fanins), inputs with op None."""
    boxes, current = {}, None
    for line in PUBLISHED.split('\n'):
        fields = line.split()
        if len(fields) == 1:
            current = fields[0]
            nodes, order = {}, []
            for j in range(1, 7):
                nodes[f'r{j}'] = nodes[f'k{j}'] = (None, [])
                order += [f'r{j}', f'k{j}']
            for j in range(1, 5):
                nodes[f'o{j}'] = (None, [])
                order.append(f'o{j}')
            for j in range(1, 7):
                nodes[f'a{j}'] = ('Xor', [f'r{j}', f'k{j}'])
                order.append(f'a{j}')
            boxes[current] = (nodes, order, {})
        elif fields:
            nodes, order, outputs = boxes[current]
            name, ins, table = fields[0], fields[1:4], int(fields[4], 16)
            nodes[f'_{name}'] = (f'Lut{table}', [i if i[0] == 'a' else f'_{i}' for i in ins])
            order.append(f'_{name}')
            if name[0] == 'x':
                j = name[1]
                nodes[f'_o{j}'] = ('Xor', [f'o{j}', f'_{name}'])
                order.append(f'_o{j}')
                outputs[f'o{j}'] = f'_o{j}'
    return boxes


def sbox_tables():
    text = (ROOT / 'des/engine/tables.h').read_text()
    body = text[text.index('SBOX = {'):]
    values = [int(v) for v in re.findall(r'\b\d+\b', body[:body.index('};')])]
    return values[:512]


def evaluate(nodes, n, values):
    """Node n with the words in `values` at the leaves (memoised in `values`)."""
    if n not in values:
        op, fanins = nodes[n]
        args = [evaluate(nodes, f, values) for f in fanins]
        values[n] = lut(int(op[3:]), *args) if op.startswith('Lut') else OPS[op](*args)
    return values[n]



def check(box, graph, tables):
    """The circuit against the table of box `box` (0..7) on all 64 inputs, keys zero."""
    nodes, _, outputs = graph
    lanes = {f'r{j}': sum(1 << x for x in range(64) if (x >> (6 - j)) & 1) for j in range(1, 7)}
    lanes.update({f'k{j}': 0 for j in range(1, 7)})
    lanes.update({f'o{j}': 0 for j in range(1, 5)})
    for x in range(64):
        row, column = ((x >> 4) & 2) | (x & 1), (x >> 1) & 15
        got = 0
        for j in range(1, 5):
            got = 2 * got + ((evaluate(nodes, outputs[f'o{j}'], dict(lanes)) >> x) & 1)
        if got != tables[64 * box + 16 * row + column]:
            sys.exit(f'S{box + 1} differs from the table at input {x}')


def cone_table(nodes, n, leaves):
    """The truth table of n over three leaves, vpternlog's convention: bit 4a + 2b + c."""
    lanes = {leaf: [0xF0, 0xCC, 0xAA][i] for i, leaf in enumerate(leaves)}
    return evaluate(nodes, n, dict(lanes)) & 0xFF


def plain_gate(nodes, n, leaves):
    """The two-input instruction for n over two leaves, as (name, a, b), or None. These do not
    overwrite an operand, unlike vpternlog."""
    if len(leaves) != 2:
        return None
    x, y = leaves
    t = evaluate(nodes, n, {x: 0b1100, y: 0b1010}) & 0xF
    return {0b1000: ('And', x, y), 0b1110: ('Or', x, y), 0b0110: ('Xor', x, y),
            0b0100: ('AndNot', x, y), 0b0010: ('AndNot', y, x)}.get(t)


def schedule(nodes, outputs, used, choice, rng):
    """An order of the gates and its cost: one per gate, and one more per vpternlog that has no
    operand used for the last time (it must work on a copy). Among the gates that cost no copy
    (or, failing those, among the others), the one with the longest path to an output goes first,
    so that the box's critical path starts early; the gates take two cycles each on the AVX-512
    cores measured, and this made the round a few per cent faster there than ordering for the
    fewest copies alone, at two copies more over the eight boxes."""
    height = {}

    def path(n):
        """Gates on the longest path from n to an output, n included."""
        if n not in height:
            height[n] = 1 + max((path(u) for u in used if n in choice[u]), default=0)
        return height[n]

    remaining = {}
    for n in used:
        for l in choice[n]:
            remaining[l] = remaining.get(l, 0) + 1
    done = set(l for l in remaining if l not in choice)  # the inputs
    pending = list(used)
    order, copies = [], 0
    while pending:
        best = None
        for n in pending:
            if not all(l in done for l in choice[n]):
                continue
            dying = [l for l in choice[n] if l[0] == 'o' or (l[0] != 'k' and remaining[l] == 1)]
            free = plain_gate(nodes, n, sorted(choice[n])) is not None or bool(dying)
            key = (0 if free else 1, -path(n), -len(dying), rng.random())
            if best is None or key < best[0]:
                best = (key, n)
        n = best[1]
        copies += best[0][0]
        pending.remove(n)
        order.append(n)
        done.add(n)
        for l in choice[n]:
            remaining[l] -= 1
    return order, len(used) + copies


def emit(nodes, outputs, order, choice):
    # Every inner node is a function of a1..a6; name it by its truth table over them, lane x
    # carrying the input x with a1 as its most significant bit.
    lane = {f'r{j}': sum(1 << x for x in range(64) if (x >> (6 - j)) & 1) for j in range(1, 7)}
    lane.update({f'k{j}': 0 for j in range(1, 7)})
    lane.update({f'o{j}': 0 for j in range(1, 5)})
    names = {n: n for n in lane}
    result = {v: k for k, v in outputs.items()}
    last_use, defined = {}, {n: i for i, n in enumerate(order)}
    for i, n in enumerate(order):
        for l in choice[n]:
            last_use[l] = i
    lines = []
    for i, n in enumerate(order):
        # vpternlog overwrites its first operand: put there the accumulated output or a value used
        # for the last time, so that no copy is needed; failing that, the operand computed last
        # (measured on an AVX-512 core: a few per cent faster than copying an early one). Key
        # masks go last, where a broadcast memory operand may stand.
        def rank(l):
            if l[0] == 'o':
                return (0, 0)
            if l[0] == 'k':
                return (3, 0)
            if last_use[l] == i:
                return (1, 0)
            return (2, -defined[l])
        leaves = sorted(choice[n], key=lambda l: (rank(l), l))
        plain = plain_gate(nodes, n, leaves)
        if plain:
            call = f'G::{plain[0]}({names[plain[1]]}, {names[plain[2]]})'
        else:
            leaves += [leaves[-1]] * (3 - len(leaves))
            table = cone_table(nodes, n, leaves)
            call = f'G::template Ternary<0x{table:02X}>({", ".join(names[l] for l in leaves)})'
        if n in result:
            lines.append(f'    {result[n]} = {call};')
        else:
            tt = evaluate(nodes, n, dict(lane)) & (2**64 - 1)
            names[n] = n if re.fullmatch(r'a\d', n) else f'x{tt:016X}'
            lines.append(f'    const V {names[n]} = {call};')
    return lines


def main():
    out = [
        '// SPDX-License-Identifier: MIT',
        '// The eight DES S-boxes as circuits of three-input gates (any function of three inputs, one',
        '// vpternlog each), for the AVX-512 engine: the published circuits of Y. Sovyn (2024), ordered',
        '// by scripts/map-ternary-sboxes.py, which generates this file, so that each vpternlog overwrites',
        '// an operand used for the last time where it can and the longest paths start first. Inner',
        '// values are named by their truth table over a_j = r_j ^ k_j (lane x holds input x, a1 its top',
        '// bit). Every box is checked against SBOX for all inputs and keys by the tests.',
        '//',
        '// Inputs r1..r6 are the six E-selected words of R, k1..k6 the round-key masks (each 0 or all',
        '// ones) for them; the four results are XORed into o1..o4, o1 the first output bit. `G` supplies',
        '// Ternary<T>(a, b, c), bit i of the result bit (4 a_i + 2 b_i + c_i) of T, and for the gates',
        '// that need no third input (they keep their operands) And, Or, Xor and AndNot(a, b) = a & ~b.',
        '#pragma once',
        '',
        'namespace Des::detail::bitslice {',
    ]
    tables = sbox_tables()
    for box, (name, graph) in enumerate(parse_published().items()):
        check(box, graph, tables)
        nodes, order, outputs = graph
        gates = [n for n in order if nodes[n][0] is not None]
        choice = {n: frozenset(nodes[n][1]) for n in gates}
        best = None
        for seed in range(TRIES):
            gate_order, cost = schedule(nodes, outputs, gates, choice, random.Random(seed))
            if best is None or cost < best[0]:
                best = (cost, gate_order)
        cost, gate_order = best
        out += ['', f'// {len(gate_order)} gates, of them {cost - len(gate_order)} with no operand free to overwrite.',
                'template <class G, class V>',
                f'inline void {name}Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,',
                f'{" " * (len(name) + 20)}V& o1, V& o2, V& o3, V& o4) noexcept {{']
        out += emit(nodes, outputs, gate_order, choice)
        out.append('}')
    out += ['', '}  // namespace Des::detail::bitslice']
    print('\n'.join(out))


if __name__ == '__main__':
    main()
