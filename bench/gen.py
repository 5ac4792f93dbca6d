#!/usr/bin/env python3
"""Deterministic display files for benchmarks and the golden test.

  gen.py compiled SIZE OUT [--seed N]   a compiled file (vorndec input)
  gen.py source SIZE OUT [--seed N]     a source file (vorncom input)
  gen.py golden DIR                     the small set the golden test runs on

SIZE is a byte count with an optional K or M suffix (KiB, MiB). Files hold CR LF lines
of about 60 to 200 bytes; the same arguments always give the same bytes, on any Python 3.
"""

import os
import sys

ESC = b"\x1b"
CR_LF = b"\r\n"

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "tests"))
import vocabulary  # noqa: E402  (the keyword table's generated copy)

_KINDS = {row["name"]: row for row in vocabulary.ROWS}
CONTROL_NAMES = [row["name"] for row in vocabulary.ROWS if row["kind"] == "control"]
# Picks are made from these lists in this order, which the golden outputs depend on.
SCREEN_NAMES = (
    "CLRSCN SAVECSR RESTCSR HOME CLREOL NORMAL").split()
COLOUR_NAMES = [name for name, row in _KINDS.items() if row["sgr"] is not None]
MOVE_NAMES = "UP DOWN RIGHT LEFT".split()
SGR_NUMBERS = sorted(vocabulary.SGR.values())
# The screen keywords of the vocabulary are the ones listed here.
assert sorted(SCREEN_NAMES + COLOUR_NAMES + MOVE_NAMES + ["GOTOXY"]) == sorted(
    row["name"] for row in vocabulary.ROWS if row["kind"] == "screen")
CODE_LETTERS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ012abcdefghijklmnopqrstuvwxyz"
SINGLE_CODES = bytes([1, 2, 3, 4, 5, 7, 12, 23, 24])
WORDS = (b"the board welcome menu files messages doors your time left today caller "
         b"sysop area upload download chat news bulletin main logoff").split()
# Box and shade characters of the PC code page, as real display art uses them.
ART = bytes(range(0xB0, 0xE0))


class Rng:
    """xorshift64*: the same sequence on every Python version."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        return (self.next() >> 11) % n

    def pick(self, items):
        return items[self.below(len(items))]

    def chance(self, percent):
        return self.below(100) < percent


def plain_text(rng, odd):
    """A run of plain bytes: words, art, and (when odd) bytes a reader must keep."""
    kind = rng.below(10)
    if kind < 5:
        return b" ".join(rng.pick(WORDS) for _ in range(1 + rng.below(4))) + b" "
    if kind < 8:
        return bytes(rng.pick(ART) for _ in range(2 + rng.below(12)))
    if odd:
        # NUL, tab, a bare LF, DEL, 255: all ordinary bytes.
        return bytes(rng.pick(b"\x00\t\n\x7f\xff\x08\x1f") for _ in range(1 + rng.below(3)))
    return b"-" * (1 + rng.below(6)) + b" "


def sgr(rng):
    count = 1 if rng.chance(60) else 2 + rng.below(3)
    return ESC + b"[" + b";".join(b"%d" % rng.pick(SGR_NUMBERS) for _ in range(count)) + b"m"


def cursor(rng):
    kind = rng.below(9)
    if kind == 0:
        return ESC + b"[%d;%dH" % (1 + rng.below(25), 1 + rng.below(80))
    if kind == 1:
        return ESC + b"[%d" % (1 + rng.below(30)) + bytes([rng.pick(b"ABCDabcd")])
    if kind == 2:
        return ESC + b"[" + bytes([rng.pick(b"ABCD")])
    return ESC + rng.pick([b"[2J", b"[s", b"[u", b"[K", b"[H", b"[m", b"[2j"])


def malformed_escape(rng):
    return rng.pick([ESC + b"[=7h", ESC + b"x", ESC + b"[12;5", ESC + b"[1;2;3;4;5m",
                     ESC + b"[;5H", ESC + b"[99999999999999999m", ESC + b"[3Q",
                     ESC + b"[1;x", ESC + b"[+5m"])


def compiled_piece(rng, odd):
    kind = rng.below(100)
    if kind < 35:
        return plain_text(rng, odd)
    if kind < 60:
        return sgr(rng)
    if kind < 75:
        return cursor(rng)
    if kind < 83:
        return bytes([6, rng.pick(CODE_LETTERS)])
    if kind < 90:
        return bytes([11, rng.pick(CODE_LETTERS)])
    if kind < 95:
        return bytes([rng.pick(SINGLE_CODES)])
    if odd:
        return malformed_escape(rng)
    return sgr(rng)


def compiled_line(rng, length, odd=False):
    pieces, size = [], 0
    while size < length:
        piece = compiled_piece(rng, odd)
        pieces.append(piece)
        size += len(piece)
    line = b"".join(pieces)
    if odd and rng.chance(10):
        # Codes cut off by the line's end.
        line += rng.pick([b"\x06", b"\x0b", ESC, ESC + b"[", ESC + b"[5", ESC + b"[1;"])
    return line


def keyword(rng, name):
    return rng.pick([name, name.lower(), name.capitalize()]).encode()


def source_piece(rng, odd, includes):
    kind = rng.below(100)
    if kind < 35:
        return plain_text(rng, odd)
    if kind < 55:
        # Colour runs are what the merge joins.
        return b"".join(b"[" + keyword(rng, rng.pick(COLOUR_NAMES)) + b"]"
                        for _ in range(1 + rng.below(4)))
    if kind < 70:
        return b"[" + keyword(rng, rng.pick(CONTROL_NAMES)) + b"]"
    if kind < 76:
        return b"[" + keyword(rng, rng.pick(SCREEN_NAMES)) + b"]"
    if kind < 84:
        name = keyword(rng, rng.pick(MOVE_NAMES))
        return rng.pick([b"[" + name + b"]", b"[" + name + b"(%d)]" % rng.below(40)])
    if kind < 90:
        return b"[GOTOXY(%d,%d)]" % (1 + rng.below(80), 1 + rng.below(25))
    if kind < 95 or not odd:
        return b"[" + rng.pick([b"HELLO", b"x", b"", b"not a keyword", b"USERNAME please"]) + b"]"
    if includes and rng.chance(30):
        return b"[INCLUDE " + rng.pick(includes) + b"]"
    return rng.pick([b"]stray", b"[open", b"[a[b]c]", b"[GOTOXY(1234,56789)]",
                     b"[UP(7]", b"[red)(]", b"[ high ]", b"[[RED]]", b"[GOTOXY(5)]"])


def source_line(rng, length, odd=False, includes=()):
    pieces, size = [], 0
    while size < length:
        piece = source_piece(rng, odd, includes)
        pieces.append(piece)
        size += len(piece)
    return b"".join(pieces)


def pool_file(make_line, size, seed):
    """Lines drawn from a pool of distinct lines: fast enough for 128 MiB."""
    rng = Rng(seed)
    pool = [make_line(rng, 60 + rng.below(141)) + CR_LF for _ in range(8192)]
    chunks, total = [], 0
    while total < size:
        line = pool[rng.below(len(pool))]
        chunks.append(line)
        total += len(line)
    return b"".join(chunks)[:size]


def unique_lines(make_line, count, seed, long_every=0):
    rng = Rng(seed)
    lines = []
    for index in range(count):
        length = 60 + rng.below(141)
        if long_every and index % long_every == long_every - 1:
            length = 250 + rng.below(3000)  # past every line buffer and the split point
        lines.append(make_line(rng, length))
    return lines


def crlf_at_boundaries(make_line, seed, boundaries):
    """Lines whose CR LF straddles each boundary: the CR is the boundary's last byte."""
    rng = Rng(seed)
    out = bytearray()
    for boundary in boundaries:
        while len(out) < boundary - 400:
            out += make_line(rng, 60 + rng.below(141)) + CR_LF
        gap = boundary - 1 - len(out)
        line = make_line(rng, gap)[:gap]
        line = line.replace(b"\r", b" ").replace(b"\x1a", b" ")
        out += line.ljust(gap, b".") + CR_LF
    return bytes(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def golden(folder):
    os.makedirs(folder, exist_ok=True)
    odd_compiled = lambda rng, n: compiled_line(rng, n, odd=True)
    write(os.path.join(folder, "plain.ans"),
          b"".join(l + CR_LF for l in unique_lines(compiled_line, 600, 1)))
    write(os.path.join(folder, "odd.ans"),
          b"".join(l + CR_LF for l in unique_lines(odd_compiled, 900, 2, long_every=25)))
    # Bare CR line ends, a last line without one, then Ctrl-Z and bytes never read.
    lines = unique_lines(odd_compiled, 300, 3)
    write(os.path.join(folder, "ends.ans"),
          b"".join(l + (b"\r" if i % 3 else CR_LF) for i, l in enumerate(lines))
          + b"last line" + b"\x1a" + b"after the end\r\n")
    boundaries = [1 << k for k in range(12, 18)]
    write(os.path.join(folder, "edges.ans"), crlf_at_boundaries(compiled_line, 4, boundaries))

    include_names = [b"inc1.src", b"inc2.src", b"missing.src", b"inc1.src"]
    odd_source = lambda rng, n: source_line(rng, n, odd=True)
    write(os.path.join(folder, "inc1.src"),
          b"".join(l + CR_LF for l in unique_lines(odd_source, 4, 5)))
    write(os.path.join(folder, "inc2.src"),
          b"[HIGH]\r\n[RED]\r\n[x[INCLUDE inc1.src]y\r\n[BLUEBK]")
    write(os.path.join(folder, "plain.src"),
          b"".join(l + CR_LF for l in unique_lines(source_line, 600, 6)))
    with_includes = lambda rng, n: source_line(rng, n, odd=True, includes=include_names)
    lines = unique_lines(with_includes, 900, 7, long_every=25)
    # Directives that end their line keep the include's lines apart.
    lines[10] += b"[INCLUDE inc1.src]"
    lines[20] += b"[INCLUDE inc2.src]"
    lines[30] = b"[INCLUDE inc2.src][INCLUDE inc2.src]"
    write(os.path.join(folder, "odd.src"), b"".join(l + CR_LF for l in lines))
    lines = unique_lines(odd_source, 300, 8)
    write(os.path.join(folder, "ends.src"),
          b"".join(l + (b"\r" if i % 3 else CR_LF) for i, l in enumerate(lines))
          + b"[RED]last" + b"\x1a" + b"[BLUE]never\r\n")
    write(os.path.join(folder, "edges.src"), crlf_at_boundaries(source_line, 9, boundaries))
    # An include with no name reads standard input.
    write(os.path.join(folder, "stdin.src"), b"before\r\nA[INCLUDE   ]B\r\n[INCLUDE    ]\r\nafter\r\n")
    write(os.path.join(folder, "stdin.txt"),
          b"".join(l + CR_LF for l in unique_lines(odd_source, 40, 10)) + b"\x1ahidden\r\n")


def parse_size(text):
    scale = {"K": 1024, "M": 1024 * 1024}.get(text[-1:].upper(), 1)
    return int(text[:-1] if scale > 1 else text) * scale


def main(argv):
    seed = 1
    if "--seed" in argv:
        at = argv.index("--seed")
        seed = int(argv[at + 1])
        del argv[at:at + 2]
    if len(argv) == 3 and argv[0] in ("compiled", "source"):
        make_line = compiled_line if argv[0] == "compiled" else source_line
        write(argv[2], pool_file(make_line, parse_size(argv[1]), seed))
    elif len(argv) == 2 and argv[0] == "golden":
        golden(argv[1])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
