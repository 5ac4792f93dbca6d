"""vorn view against an independent terminal emulator, cell by cell.

pyte is made to follow the conventions of a BBS caller's terminal that vorn's screen
model follows: the cursor wraps as soon as the last column is written, LF keeps the
column, ESC[2J homes the cursor, ESC[s and ESC[u save and restore the position,
erased and scrolled-in cells take the current colours, and colours are PC attribute
bytes (bright through bold, blink, reverse as a PC swaps them, 90-107, and 256- and
24-bit colours mapped to the nearest PC colour). pyte reads the escape sequences
itself, so the two share no parsing code.

Every corpus file without host codes is shown on both at 80x25; the glyph and the
attribute of every cell must be equal. A file whose screens differ must be listed in
KNOWN_DIFFERENCES with its cause, and the bytes of that cause must be in the file;
a listed file whose screens are equal fails too, so that the list stays true.

Usage: differential.py BIN_DIR CORPUS_DIR    compare every corpus file
       differential.py --self-test BIN_DIR   compare hand-made cases
"""

import concurrent.futures
import os
import re
import subprocess
import sys

import pyte
from pyte import modes
from pyte.screens import Char, StaticDefaultDict

COLUMNS, ROWS = 80, 25

# What the host acts on: a file that holds any of these is not compared here.
HOST_CODES = re.compile(rb"[\x01-\x07\x0b\x0c\x17\x18]")

# Files whose screens differ, each with its cause and a pattern of the bytes in the
# file that cause it. Sequences that vorn ignores as a whole, and pyte applies, are the
# usual cause.
KNOWN_DIFFERENCES = {
}

# The glyphs of CP437 below 32 and at 127; 128-255 come from Python's codec.
LOW_GLYPHS = ("\u0020\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642"
              "\u2640\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8"
              "\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")
KEPT_CONTROLS = {8, 9, 10, 13, 27}


def glyph_text(data):
    """The bytes as pyte's input: every byte that the BBS terminal draws becomes its
    CP437 glyph; BS, TAB, LF, CR and ESC keep their meaning; NUL is ignored."""
    out = []
    for byte in data:
        if byte == 0:
            continue
        if byte in KEPT_CONTROLS:
            out.append(chr(byte))
        elif byte < 32:
            out.append(LOW_GLYPHS[byte])
        elif byte == 127:
            out.append("\u2302")
        else:
            out.append(bytes([byte]).decode("cp437"))
    return "".join(out)


def host_text(data):
    """What the host sends: the bytes before Ctrl-Z, line by line, each line that has
    a line end (CR, an LF after it included) followed by CR LF."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    pieces = re.split(rb"\r\n?", data)
    text = "\r\n".join(glyph_text(piece) for piece in pieces)
    return text


PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def nearest(rgb, colours):
    return min(range(colours), key=lambda c: (sum((a - b) ** 2 for a, b in
                                                  zip(rgb, PALETTE[c])), c))


def rgb_of_256(index):
    if index < 16:
        return PALETTE[PC_OF_ANSI[index & 7] | (index & 8)]
    if index < 232:
        levels = (0, 95, 135, 175, 215, 255)
        cube = index - 16
        return (levels[cube // 36], levels[cube // 6 % 6], levels[cube % 6])
    grey = 8 + 10 * (index - 232)
    return (grey, grey, grey)


def blank(attribute):
    return Char(" ", attribute, "default")


class BbsTerminal(pyte.Screen):
    """A pyte screen with the conventions of a BBS caller's terminal. Each cell's fg
    field holds its PC attribute byte."""

    @property
    def default_char(self):
        return blank(7)

    def reset(self):
        super().reset()
        self.colour = dict(fg=7, bg=0, bold=False, blink=False, reverse=False)
        self.saved_position = (0, 0)
        self.cursor.attrs = blank(7)

    def attribute(self):
        c = self.colour
        fg = c["fg"] | (8 if c["bold"] else 0)
        bg = c["bg"] & 7
        if c["reverse"]:
            fg, bg = (fg & 8) | bg, fg & 7
        return fg | bg << 4 | (0x80 if c["blink"] else 0)

    def draw(self, data):
        for char in data:
            self.buffer[self.cursor.y][self.cursor.x] = Char(char, self.attribute(), "default")
            if self.cursor.x + 1 < self.columns:
                self.cursor.x += 1
            elif modes.DECAWM in self.mode:
                self.carriage_return()
                self.linefeed()

    def index(self):
        if self.cursor.y == self.lines - 1:
            for y in range(self.lines - 1):
                self.buffer[y] = self.buffer[y + 1]
            self.buffer[self.lines - 1] = StaticDefaultDict(blank(self.attribute()))
        else:
            self.cursor.y += 1

    def _erase(self, y, first, end):
        line = self.buffer[y]
        for x in range(first, end):
            line[x] = blank(self.attribute())

    def erase_in_display(self, how=0, *args, **kwargs):
        if kwargs.get("private"):
            return
        x, y = self.cursor.x, self.cursor.y
        if how == 0:
            self._erase(y, x, self.columns)
            for row in range(y + 1, self.lines):
                self._erase(row, 0, self.columns)
        elif how == 1:
            for row in range(y):
                self._erase(row, 0, self.columns)
            self._erase(y, 0, x + 1)
        elif how == 2:
            for row in range(self.lines):
                self._erase(row, 0, self.columns)
            self.cursor.x = self.cursor.y = 0

    def erase_in_line(self, how=0, *args, **kwargs):
        if kwargs.get("private"):
            return
        x, y = self.cursor.x, self.cursor.y
        if how == 0:
            self._erase(y, x, self.columns)
        elif how == 1:
            self._erase(y, 0, x + 1)
        elif how == 2:
            self._erase(y, 0, self.columns)

    # pyte passes an omitted parameter as 0.
    def save_position(self, *args, **kwargs):
        if args in ((), (0,)) and not kwargs.get("private"):
            self.saved_position = (self.cursor.x, self.cursor.y)

    def restore_position(self, *args, **kwargs):
        if args in ((), (0,)) and not kwargs.get("private"):
            self.cursor.x, self.cursor.y = self.saved_position

    def select_graphic_rendition(self, *attrs, **kwargs):
        if kwargs.get("private"):
            return
        c = self.colour
        attrs = list(attrs) or [0]
        i = 0
        while i < len(attrs):
            n = attrs[i]
            if n == 0:
                c.update(fg=7, bg=0, bold=False, blink=False, reverse=False)
            elif n == 1:
                c["bold"] = True
            elif n in (5, 6):
                c["blink"] = True
            elif n == 7:
                c["reverse"] = True
            elif n in (21, 22):
                c["bold"] = False
            elif n == 25:
                c["blink"] = False
            elif n == 27:
                c["reverse"] = False
            elif 30 <= n <= 37:
                c["fg"] = PC_OF_ANSI[n - 30]
            elif n == 39:
                c["fg"] = 7
            elif 40 <= n <= 47:
                c["bg"] = PC_OF_ANSI[n - 40]
            elif n == 49:
                c["bg"] = 0
            elif 90 <= n <= 97:
                c["fg"] = PC_OF_ANSI[n - 90] | 8
            elif 100 <= n <= 107:
                c["bg"] = PC_OF_ANSI[n - 100]
            elif n in (38, 48):
                colours = 16 if n == 38 else 8
                key = "fg" if n == 38 else "bg"
                if i + 2 < len(attrs) and attrs[i + 1] == 5:
                    if attrs[i + 2] <= 255:
                        c[key] = nearest(rgb_of_256(attrs[i + 2]), colours)
                    i += 2
                elif i + 4 < len(attrs) and attrs[i + 1] == 2:
                    rgb = attrs[i + 2:i + 5]
                    if max(rgb) <= 255:
                        c[key] = nearest(rgb, colours)
                    i += 4
                else:
                    break
            i += 1


class BbsStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position")


def pyte_cells(data):
    screen = BbsTerminal(COLUMNS, ROWS)
    BbsStream(screen).feed(host_text(data))
    return [[(screen.buffer[y][x].data, screen.buffer[y][x].fg) for x in range(COLUMNS)]
            for y in range(ROWS)]


def vorn_cells(bin_dir, path):
    result = subprocess.run([os.path.join(bin_dir, "vorn"), "view", "--cells", "--cols",
                             str(COLUMNS), "--rows", str(ROWS), path],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise RuntimeError("vorn view failed on %s: %s" % (path, result.stderr.decode()))
    lines = result.stdout.decode("utf-8").split("\n")
    cells = []
    for y in range(ROWS):
        glyphs, attributes = lines[2 * y], lines[2 * y + 1]
        cells.append([(glyphs[x], int(attributes[2 * x:2 * x + 2], 16))
                      for x in range(COLUMNS)])
    return cells


def differences(a, b):
    return [(y, x) for y in range(ROWS) for x in range(COLUMNS) if a[y][x] != b[y][x]]


def describe(pyte_side, vorn_side, cells):
    y, x = cells[0]
    return "%d cells differ, first at row %d column %d: pyte %r, vorn %r" % (
        len(cells), y + 1, x + 1, pyte_side[y][x], vorn_side[y][x])


def compare_file(bin_dir, path):
    with open(path, "rb") as f:
        data = f.read()
    shown = data.split(b"\x1a", 1)[0]
    if HOST_CODES.search(shown):
        return path, "host codes", None
    expected = pyte_cells(data)
    actual = vorn_cells(bin_dir, path)
    cells = differences(expected, actual)
    return path, None, describe(expected, actual, cells) if cells else ""


SELF_TEST_CASES = [
    ("wrap at the last column", b"x" * 80 + b"\r\ny\r\n"),
    ("bottom row scrolls", b"".join(b"line %d\r\n" % i for i in range(30))),
    ("scrolled-in lines take the colours", b"\x1b[44m" + b"\r\n" * 30),
    ("LF keeps the column", b"ab\ncd\n\n\nef"),
    ("moves clamp", b"\x1b[10;10H\x1b[99A\x1b[99Cx\x1b[99B\x1b[99Dy\x1b[999;999Hz"),
    ("erase with colours", b"abcdef\x1b[41m\x1b[1;3H\x1b[K\x1b[2;1H\x1b[1K\x1b[3;1H\x1b[2K"
                           b"\x1b[5;5H\x1b[J\x1b[1J"),
    ("clear homes", b"\x1b[10;10Hx\x1b[43m\x1b[2Jy"),
    ("save and restore", b"\x1b[5;5H\x1b[s\x1b[Habc\x1b[u*"),
    ("colours", b"\x1b[1;31mA\x1b[5;44mB\x1b[7mC\x1b[0;93;104mD\x1b[38;5;196mE"
                b"\x1b[48;2;200;200;10mF\x1b[22;25;27mG\x1b[1;2;3;4;5;36;45mH\x1b[39;49mI"),
    ("wrapping off and on", b"\x1b[?7l" + b"a" * 85 + b"\x1b[?7h" + b"b" * 85),
    ("ESC[f and tabs", b"\x1b[3;7fa\tb\tc\x08\x08d"),
    ("glyphs of control bytes", b"\x0e\x0f\x10\x19\x1c\x7f\x00\xb0\xdb\xff"),
]


def self_test(bin_dir):
    import tempfile
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, data in SELF_TEST_CASES:
            path = os.path.join(scratch, "case.ans")
            with open(path, "wb") as f:
                f.write(data)
            expected, actual = pyte_cells(data), vorn_cells(bin_dir, path)
            cells = differences(expected, actual)
            if cells:
                print("self-test %s: %s" % (name, describe(expected, actual, cells)))
                failed = 1
    print("self-test: %d cases%s" % (len(SELF_TEST_CASES), ", FAILED" if failed else ", ok"))
    return failed


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return self_test(argv[2])
    if len(argv) != 3:
        print(__doc__)
        return 2
    bin_dir, corpus = argv[1], argv[2]
    paths = sorted(os.path.join(corpus, name) for name in os.listdir(corpus))
    with concurrent.futures.ProcessPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(compare_file, [bin_dir] * len(paths), paths))
    failed = 0
    equal = skipped = 0
    for path, skip, difference in results:
        name = os.path.basename(path)
        known = KNOWN_DIFFERENCES.get(name)
        if skip:
            skipped += 1
            print("%-40s skipped: %s" % (name, skip))
            continue
        if not difference:
            equal += 1
            if known:
                print("%-40s EQUAL, but listed as differing (%s)" % (name, known[0]))
                failed = 1
            continue
        if not known:
            print("%-40s DIFFERS without a listed cause: %s" % (name, difference))
            failed = 1
            continue
        cause, pattern = known
        with open(path, "rb") as f:
            if not re.search(pattern, f.read().split(b"\x1a", 1)[0]):
                print("%-40s differs, but its listed cause is not in it: %s" % (name, cause))
                failed = 1
                continue
        print("%-40s differs: %s (%s)" % (name, cause, difference))
    print("%d files equal, %d differ with a listed cause, %d skipped" %
          (equal, len(results) - equal - skipped, skipped))
    for name in KNOWN_DIFFERENCES:
        if name not in [os.path.basename(p) for p, _, _ in results]:
            print("%s is listed but not in the corpus" % name)
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv))
