"""Round trips of real display files, compared on an emulated 80x25 terminal.

For every display file: vorndec turns it into source, vorncom /a compiles that back,
and both the original and the result are played on their own pyte screen, one
original line at a time. After each line the two screens (cells, cursor, attributes,
saved cursors, modes) must agree, unless that line holds something the source form
cannot carry through. Each such cause is found in the original file itself:

  brackets    plain text [x] that the compiler reads as a keyword
  line end    a last line without a line end, which gets one
  CR line end a line ended by a bare CR, written back with CR LF

Every compiled line must give exactly one source line and one compiled line again.

A line whose screens differ without a cause fails the run. After a difference the
round trip's screen takes over the original's state, so that each difference is
charged to the line that made it.

vorn's round trip (vorn decompile, then vorn compile -a) keeps line ends and unknown
codes, so it is held to more: the final screen of every file, played as the host sends
it (a CR ends a line and CR LF follows every line that has a line end), must be the
original's, cells and attributes, with one cause only: plain text that reads as a
keyword (brackets).

Usage: screens.py BIN_DIR CORPUS_DIR    check every file, print the table
       screens.py --self-test           check the checker on hand-made cases
"""

import collections
import concurrent.futures
import inspect
import os
import re
import subprocess
import sys
import tempfile

import pyte
from pyte.screens import StaticDefaultDict

COLUMNS, ROWS = 80, 25
CR_LF = b"\r\n"
CTRL_Z = 0x1A
# A line that both programs pass through unchanged; it marks where each original
# line's output begins, so that each output line is charged to its own line.
MARK = b"~~vorn-screens-line-mark-5c1e~~"

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir))
import vocabulary  # noqa: E402  (the keyword table's generated copy)

# The keyword names, for spotting plain text that the compiler would translate.
KEYWORDS = {name.encode() for name in vocabulary.NAMES}

# The sequences that decompile to keywords which compile back to the same effect.
EXPRESSIBLE = re.compile(rb"""\x1b\[(?:
    2J | [suHmK] | [ABCD] | [0-9]{1,3}[ABCD] | [0-9]{1,3};[0-9]{1,3}H
  | (?P<sgr>[0-9]{1,3}(?:;[0-9]{1,3}){0,3})m )""", re.X)
SGR_NUMBERS = set(vocabulary.SGR.values())

# What the host acts on and never shows: its single-byte codes, and ^F or ^K with
# the byte after it (whatever that byte is; the host replaces the pair by data).
HOST_CODES = re.compile(rb"(?s)[\x06\x0b].?|[\x01-\x05\x07\x0c\x17\x18]")


def host_view(line):
    return HOST_CODES.sub(b"", line)


# Each byte is one cell: 128-255 become letters of their own (the CP437 glyphs need
# no real shapes to be compared), and the C0 bytes that a DOS screen shows as glyphs
# become control pictures. BS, HT, LF, CR, ESC and NUL keep their terminal meaning.
_GLYPHS = {b: chr(0x2400 + b) for b in range(32) if b not in (0, 8, 9, 10, 13, 27)}
_GLYPHS[0x7F] = "\u2421"
_GLYPHS.update({b: chr(0x100 + b) for b in range(128, 256)})
_CELL_TABLE = str.maketrans({chr(b): glyph for b, glyph in _GLYPHS.items()})


def as_text(data):
    return data.decode("latin-1").translate(_CELL_TABLE)


Cell = collections.namedtuple("Cell", pyte.screens.Char._fields + ("blink",))


class Terminal(pyte.Screen):
    """A pyte screen that also keeps blink, with LF moving to the next line's start,
    as a BBS caller's terminal does."""

    @property
    def default_char(self):
        return Cell(" ", "default", "default", False, False, False, False,
                    pyte.modes.DECSCNM in self.mode, False)

    def reset(self):
        super().reset()
        self.cursor.attrs = self.default_char
        self.set_mode(pyte.modes.LNM)

    def select_graphic_rendition(self, *attrs):
        if not attrs:
            super().select_graphic_rendition()
            return
        chunk = []
        i = 0
        while i < len(attrs):
            attr = attrs[i]
            if attr in (5, 6, 25):
                if chunk:
                    super().select_graphic_rendition(*chunk)
                    chunk = []
                self.cursor.attrs = self.cursor.attrs._replace(blink=attr != 25)
                i += 1
                continue
            width = 1
            if attr in (38, 48) and i + 1 < len(attrs):
                width = {5: 3, 2: 5}.get(attrs[i + 1], 2)
            chunk.extend(attrs[i:i + width])
            i += width
        if chunk:
            super().select_graphic_rendition(*chunk)


def _tolerant(method):
    """Ignores the extra parameters of a sequence, as terminals do (pyte would raise)."""
    parameters = list(inspect.signature(method).parameters.values())[1:]
    if any(p.kind == p.VAR_POSITIONAL for p in parameters):
        return method
    positional = len([p for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD
                      and p.name != "private"])
    takes_private = any(p.name == "private" or p.kind == p.VAR_KEYWORD for p in parameters)

    def call(self, *args, **kwargs):
        return method(self, *args[:positional], **(kwargs if takes_private else {}))
    return call


for _name in set(pyte.Stream.csi.values()):
    setattr(Terminal, _name, _tolerant(getattr(Terminal, _name)))


class Player:
    def __init__(self):
        self.screen = Terminal(COLUMNS, ROWS)
        self.stream = pyte.Stream(self.screen)

    def feed(self, data):
        self.stream.feed(as_text(data))

    def cells(self):
        s = self.screen
        return [[s.buffer[y][x] for x in range(s.columns)] for y in range(s.lines)]

    def state(self):
        s = self.screen
        c = s.cursor
        saved = [(p.cursor.x, p.cursor.y, p.cursor.attrs, p.cursor.hidden, p.g0_charset,
                  p.g1_charset, p.charset, p.origin, p.wrap) for p in s.savepoints]
        return (s.columns, s.lines, c.x, c.y, c.attrs, c.hidden, saved, s.margins,
                frozenset(s.mode), s.charset, s.g0_charset, s.g1_charset,
                frozenset(s.tabstops), self.stream._taking_plain_text)

    def take_over(self, other):
        """Copies the other player's screen state (not its parser's)."""
        s, o = self.screen, other.screen
        s.columns, s.lines = o.columns, o.lines
        for y in range(o.lines):
            row = StaticDefaultDict(o.buffer[y].default)
            row.update(o.buffer[y])
            s.buffer[y] = row
        for y in [y for y in s.buffer if y >= o.lines]:
            del s.buffer[y]
        s.cursor = pyte.screens.Cursor(o.cursor.x, o.cursor.y, o.cursor.attrs)
        s.cursor.hidden = o.cursor.hidden
        s.savepoints = []
        for p in o.savepoints:
            cursor = pyte.screens.Cursor(p.cursor.x, p.cursor.y, p.cursor.attrs)
            cursor.hidden = p.cursor.hidden
            s.savepoints.append(p._replace(cursor=cursor))
        s.margins = o.margins
        s.mode = set(o.mode)
        s.charset, s.g0_charset, s.g1_charset = o.charset, o.g0_charset, o.g1_charset
        s.tabstops = set(o.tabstops)
        s.saved_columns = o.saved_columns


def difference(a, b):
    """(cells that differ, whether anything else differs)."""
    state_differs = a.state() != b.state()
    if a.screen.buffer == b.screen.buffer:
        return 0, state_differs
    cells_a, cells_b = a.cells(), b.cells()
    if len(cells_a) != len(cells_b) or len(cells_a[0]) != len(cells_b[0]):
        return COLUMNS * ROWS, True
    count = sum(ca != cb for ra, rb in zip(cells_a, cells_b) for ca, cb in zip(ra, rb))
    return count, state_differs


def split_lines(data):
    """The lines as the programs read them: up to Ctrl-Z, ended by CR or CR LF."""
    end = data.find(bytes([CTRL_Z]))
    if end >= 0:
        data = data[:end]
    lines = []
    i = 0
    while i < len(data):
        cr = data.find(b"\r", i)
        if cr < 0:
            lines.append((data[i:], b""))
            break
        stop = cr + 2 if data[cr + 1:cr + 2] == b"\n" else cr + 1
        lines.append((data[i:cr], data[cr:stop]))
        i = stop
    return lines


def is_keyword_token(token):
    token = re.sub(rb"\([^)]*\)?", b"", token, count=1)
    if len(token) > 8:
        token = b"" if token.startswith(b" ") else token.split(b" ")[0]
    return token.upper() in KEYWORDS


def line_causes(content):
    """The causes found in one original line (without its line end)."""
    causes = set()
    plain = bytearray()
    i = 0
    while i < len(content):
        byte = content[i]
        if byte in (6, 11):
            i += 2
            continue
        if byte == 27:
            match = EXPRESSIBLE.match(content, i)
            if match and (match.group("sgr") is None or all(
                    int(n) in SGR_NUMBERS for n in match.group("sgr").split(b";"))):
                i = match.end()
                continue
            # A foreign sequence is copied as it is: its bytes are plain text then.
            plain.append(byte)
        elif HOST_CODES.match(content, i) is None:
            plain.append(byte)
        i += 1
    # Pairs as the compiler pairs them: the first ']' with the last '[' before it.
    pos = 0
    while True:
        close = plain.find(b"]", pos)
        if close < 0:
            break
        open_ = plain.rfind(b"[", pos, close)
        if open_ >= 0 and is_keyword_token(bytes(plain[open_ + 1:close])):
            causes.add("brackets")
        pos = close + 1
    return causes


def compare(original, source_groups, compiled_groups):
    """Plays an original file and its round trip; source_groups and compiled_groups
    hold, for each original line, the output lines made from it. Returns a dict:
    lines, differing_lines, cells, classes, unexplained (a list of messages)."""
    lines = split_lines(original)
    assert len(lines) == len(source_groups) == len(compiled_groups)
    # The round trip is played in two stages, each adding one change to the one
    # before, so that each change is charged to its own cause: the original; the
    # compiled line with the original's line end; as written, with CR LF.
    players = [Player() for _ in range(3)]
    result = {"lines": len(lines), "differing_lines": 0, "cells": 0,
              "classes": set(), "unexplained": []}
    for number, ((content, ending), sources, compiled) in enumerate(
            zip(lines, source_groups, compiled_groups), start=1):
        causes = line_causes(content)
        if len(sources) != 1 or len(compiled) != 1:
            result["unexplained"].append(
                f"line {number}: {len(sources)} source lines and {len(compiled)} compiled")
            continue
        piece = host_view(compiled[0])
        feeds = [host_view(content) + ending, piece + ending, piece + CR_LF]
        for player, feed in zip(players, feeds):
            player.feed(feed)
        if feeds.count(feeds[0]) == len(feeds):
            continue

        line_classes = set()
        content_cells, content_other = difference(players[0], players[1])
        if content_cells or content_other:
            found = causes & {"brackets"}
            if not found:
                other = " (and the cursor or modes)" if content_other else ""
                result["unexplained"].append(
                    f"line {number}: {content_cells} cells differ{other} with no cause found\n"
                    f"    original:   {content[:300]!r}\n"
                    f"    round trip: {compiled[0][:300]!r}")
            line_classes |= found
        if any(difference(players[1], players[2])):
            line_classes.add("line end" if ending == b"" else "CR line end")
        total_cells, total_other = difference(players[0], players[2])
        if total_cells or total_other or line_classes:
            result["differing_lines"] += 1
            result["cells"] += total_cells
            result["classes"] |= line_classes
            for player in players[1:]:
                player.take_over(players[0])
    return result


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError(f"{command} exited {done.returncode}: {done.stdout!r}")


def round_trip(bin_dir, work, data):
    """Runs vorndec, then vorncom /a, on data; returns (source, compiled) bytes."""
    with open(os.path.join(work, "in.ans"), "wb") as f:
        f.write(data)
    for name in ("out.src", "out.ans"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    run([os.path.join(bin_dir, "vorndec"), "in.ans", "out.src"], work)
    run([os.path.join(bin_dir, "vorncom"), "out.src", "out.ans", "/a"], work)
    with open(os.path.join(work, "out.src"), "rb") as f:
        source = f.read()
    with open(os.path.join(work, "out.ans"), "rb") as f:
        compiled = f.read()
    return source, compiled


def tail_of(data):
    """A Ctrl-Z that ends the text, and every byte after it."""
    end = data.find(bytes([CTRL_Z]))
    return b"" if end < 0 else data[end:]


def groups(output, count, tail):
    if not output.endswith(tail):
        raise RuntimeError("the bytes from the Ctrl-Z on did not come through")
    parts = output[:len(output) - len(tail)].split(MARK + CR_LF)
    if parts[0] != b"" or len(parts) != count + 1:
        raise RuntimeError("the line marks did not come through")
    return [part.split(CR_LF)[:-1] for part in parts[1:]]


def check_data(bin_dir, original):
    if MARK in original:
        raise RuntimeError("the file holds the line mark")
    lines = split_lines(original)
    tail = tail_of(original)
    marked = b"".join(MARK + CR_LF + content + ending for content, ending in lines) + tail
    with tempfile.TemporaryDirectory(prefix="vorn-screens.") as work:
        source, compiled = round_trip(bin_dir, work, original)
        marked_source, marked_compiled = round_trip(bin_dir, work, marked)
    if marked_source.replace(MARK + CR_LF, b"") != source or \
            marked_compiled.replace(MARK + CR_LF, b"") != compiled:
        raise RuntimeError("the line marks changed the other lines' output")
    if not compiled.endswith(tail) or not source.endswith(tail):
        raise RuntimeError("the bytes from the Ctrl-Z on did not come through")
    return compare(original, groups(marked_source, len(lines), tail),
                   groups(marked_compiled, len(lines), tail))


def check_file(bin_dir, path):
    with open(path, "rb") as f:
        original = f.read()
    return check_data(bin_dir, original)


def host_feed(data):
    """What the host sends for a display file: each line as it reads them, its codes
    taken out, and CR LF after each line that had a line end."""
    return b"".join(host_view(content) + (CR_LF if ending else b"")
                    for content, ending in split_lines(data))


def final_screen(data):
    player = Player()
    player.feed(host_feed(data))
    return player.cells(), player.screen.cursor.attrs


def vorn_round_trip(bin_dir, work, data):
    """Runs vorn decompile, then vorn compile -a, on data; returns the compiled bytes."""
    with open(os.path.join(work, "in.ans"), "wb") as f:
        f.write(data)
    vorn = os.path.join(bin_dir, "vorn")
    run([vorn, "decompile", "-q", "-f", "-o", "vorn.src", "in.ans"], work)
    run([vorn, "compile", "-q", "-a", "-f", "-o", "vorn.ans", "vorn.src"], work)
    with open(os.path.join(work, "vorn.ans"), "rb") as f:
        return f.read()


def check_vorn_data(bin_dir, original):
    """(whether the final screens agree, whether the file has plain keyword text)."""
    with tempfile.TemporaryDirectory(prefix="vorn-screens.") as work:
        compiled = vorn_round_trip(bin_dir, work, original)
    if not compiled.endswith(tail_of(original)):
        raise RuntimeError("vorn: the bytes from the Ctrl-Z on did not come through")
    brackets = any("brackets" in line_causes(content) for content, _ in split_lines(original))
    return final_screen(original) == final_screen(compiled), brackets


def check_vorn_file(bin_dir, path):
    with open(path, "rb") as f:
        return check_vorn_data(bin_dir, f.read())


def check_vorn_corpus(bin_dir, names, paths, pool):
    failures = 0
    same = 0
    for name, (equal, brackets) in zip(names, pool.map(check_vorn_file, [bin_dir] * len(names),
                                                        paths)):
        if equal:
            same += 1
        elif brackets:
            print(f"{name}: vorn's round trip draws another screen (plain keyword text)")
        else:
            print(f"{name}: vorn's round trip draws another final screen")
            failures += 1
    print(f"vorn: {same} of {len(names)} files draw the same final screen after their "
          f"round trip through vorn")
    return failures


def check_corpus(bin_dir, corpus):
    names = sorted(os.listdir(corpus), key=str.lower)
    names = [n for n in names if os.path.isfile(os.path.join(corpus, n))]
    workers = min(4, os.cpu_count() or 1)
    paths = [os.path.join(corpus, n) for n in names]
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        results = list(pool.map(check_file, [bin_dir] * len(names), paths))
        vorn_failures = check_vorn_corpus(bin_dir, names, paths, pool)
    width = max(len(n) for n in names)
    print(f"{'file':<{width}}  lines  differing lines  differing cells  classes")
    failures = 0
    for name, r in zip(names, results):
        classes = ", ".join(sorted(r["classes"])) or "identical"
        if r["unexplained"]:
            classes += ", UNEXPLAINED"
        print(f"{name:<{width}}  {r['lines']:5}  {r['differing_lines']:15}"
              f"  {r['cells']:15}  {classes}")
    for name, r in zip(names, results):
        for message in r["unexplained"][:5]:
            print(f"{name}: {message}")
            failures += 1
    totals = collections.Counter(c for r in results for c in r["classes"] or ["identical"])
    print(f"{len(names)} files: " + ", ".join(f"{v} {k}" for k, v in sorted(totals.items())))
    same_cells = sum(1 for r in results if r["cells"] == 0)
    print(f"{same_cells} files draw the same cells after every line; "
          f"{totals['identical']} have the same screen state too")
    return 1 if failures or vorn_failures else 0


ESC = b"\x1b"
# (name, original file, output lines for each original line, expected classes or
# "unexplained"); the output lines are the source and the compiled form at once
# where no keyword is involved, else (source lines, compiled lines).
SELF_TESTS = [
    ("same bytes", b"Hi\r\nthere\r\n", [[b"Hi"], [b"there"]], set()),
    ("merged colours draw the same", ESC + b"[0;1;33;44mX\r\n",
     [([b"[RESET][HIGH][YELLOW][BLUEBK]X"], [ESC + b"[0;1m" + ESC + b"[33;44mX"])], set()),
    ("lost colour", ESC + b"[1;31mHi\r\n", [([b"[HIGH]Hi"], [ESC + b"[1mHi"])],
     "unexplained"),
    ("lost blink", ESC + b"[5mHi\r\n", [[b"Hi"]], "unexplained"),
    ("moved text", b"ab" + ESC + b"[3Cc\r\n", [([b"ab[RIGHT(3)]c"], [b"ab" + ESC + b"[2Cc"])],
     "unexplained"),
    ("lost line", b"a\r\nb\r\n", [[b"a"], [b""]], "unexplained"),
    ("codes shown by the host", b"\x06aHi\x01\r\n",
     [([b"[USERNAME]Hi[PAUSE]"], [b"\x06AHi\x01"])], set()),
    ("a foreign sequence kept", ESC + b"[4mHi" + ESC + b"[?7h\r\n",
     [[ESC + b"[4mHi" + ESC + b"[?7h"]], set()),
    ("a foreign sequence dropped", ESC + b"[4mHi\r\n", [[b"Hi"]], "unexplained"),
    ("private mode left as text", ESC + b"[?7hHi\r\n", [[b"7hHi"]], "unexplained"),
    ("sequence cut by the line end", ESC + b"[1\r\n;31mX\r\n",
     [[ESC + b"[1"], [b";31mX"]], set()),
    ("long line kept whole", b"A" * 230 + b"\r\n", [[b"A" * 230]], set()),
    ("long line split", b"A" * 230 + b"\r\n", [[b"A" * 221, b"A" * 9]], "unexplained"),
    ("plain brackets read as a keyword", b"[red] x\r\n", [([b"[red] x"], [ESC + b"[31m x"])],
     {"brackets"}),
    ("last line without a line end", b"a\r\nb", [[b"a"], [b"b"]], {"line end"}),
    ("bare CR ends a line", b"ab\rc\r\n", [[b"ab"], [b"c"]], {"CR line end"}),
    ("nothing after Ctrl-Z is played", b"a\r\n\x1a" + ESC + b"[4m", [[b"a"]], set()),
]


# (name, original, vorn's round trip, whether the final screens must agree)
VORN_SELF_TESTS = [
    ("same bytes", b"a\r\nb", b"a\r\nb", True),
    ("a line end added to a full screen", b"x\r\n" * 24 + b"bottom", b"x\r\n" * 24 + b"bottom\r\n",
     False),
    ("a bare CR and CR LF draw alike", b"ab\rc\r\n", b"ab\r\nc\r\n", True),
    ("a lost character", b"abc", b"ab", False),
    ("an unknown code shows nothing", b"a\x06" b"9b", b"ab", True),
    ("a lost colour", ESC + b"[31mX", b"X", False),
]


def self_test():
    failures = 0
    for name, original, trip, agree in VORN_SELF_TESTS:
        if (final_screen(original) == final_screen(trip)) != agree:
            print(f"self-test (vorn) '{name}': expected the screens to "
                  f"{'agree' if agree else 'differ'}")
            failures += 1
    for name, original, output, expected in SELF_TESTS:
        sources = [o[0] if isinstance(o, tuple) else o for o in output]
        compiled = [o[1] if isinstance(o, tuple) else o for o in output]
        r = compare(original, sources, compiled)
        got = "unexplained" if r["unexplained"] else r["classes"]
        if got != expected:
            print(f"self-test '{name}': expected {expected}, got {got} {r['unexplained']}")
            failures += 1
    total = len(SELF_TESTS) + len(VORN_SELF_TESTS)
    print(f"self-test: {total - failures} of {total} cases as expected")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    return check_corpus(os.path.abspath(argv[1]), argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
