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


def pc_of_ansi(index):
    return PC_OF_ANSI[index & 7] | (index & 8)


def rgb_of_256(index):
    """The XTerm 256-colour palette as it starts (SGR notes: 'The default palette is
    the XTerm 256-colour palette'), its first 16 the PC colours."""
    if index < 16:
        return PALETTE[pc_of_ansi(index)]
    if index < 232:
        levels = (0, 95, 135, 175, 215, 255)
        cube = index - 16
        return (levels[cube // 36], levels[cube // 6 % 6], levels[cube % 6])
    grey = 8 + 10 * (index - 232)
    return (grey, grey, grey)


def xterm_channel(digits):
    """One to four hex digits of an OSC 4 colour, scaled as XTerm scales them."""
    if not 1 <= len(digits) <= 4 or any(c not in "0123456789abcdefABCDEF" for c in digits):
        return None
    top = 16 ** len(digits) - 1
    return (int(digits, 16) * 255 + top // 2) // top


class CtermColours:
    """The colours of a CTerm screen, from the manual's text: the SGR table (each
    number changes the columns it ticks: Blink, Bold, FG, BG and the 24-bit TF, TB) and
    its notes, CT24BC (CSI Ps;R;G;B t), the DECSET modes 32, 33 and 35, and the palette
    strings OSC 4 and OSC 104. A colour is ("pc", 0-15) or ("rgb", (r, g, b)); PC
    colours are shown through the palette as it is at the end, as the VGA shows them."""

    def __init__(self, ice):
        self.ice = ice
        self.reset()

    def reset(self):
        # RIS: 'Resets all the terminal settings'.
        self.fg, self.bg = 7, 0
        self.bold = self.blink = self.negative = False
        self.tf = self.tb = None
        self.no_bright = self.blink_brightens = self.no_blink = False
        self.palette = list(PALETTE)
        self.palette256 = [rgb_of_256(i) for i in range(256)]

    def sgr(self, numbers):
        numbers = list(numbers) or [0]
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n == 0:
                self.fg, self.bg = 7, 0
                self.bold = self.blink = self.negative = False
                self.tf = self.tb = None
            elif n in (1, 2, 22):
                # 2: 'clears the bright attribute; equivalent to SGR 22'.
                self.bold = n == 1
                self.tf = None
            elif n in (5, 6, 25):
                self.blink = n != 25
                self.tb = None
            elif n in (7, 27):
                # 'Reverses FG and BG' / 'Restores FG and BG': FG and BG are changed.
                if self.negative != (n == 7):
                    self.fg, self.bg = self.bg, self.fg
                    self.tf, self.tb = self.tb, self.tf
                    self.negative = n == 7
            elif n == 8:
                # 'sets the foreground colour to the background colour'.
                self.fg, self.tf = self.bg, self.tb
            elif 30 <= n <= 37 or n == 39:
                self.fg = 7 if n == 39 else PC_OF_ANSI[n - 30]
                self.tf = None
            elif 40 <= n <= 47 or n == 49:
                self.bg = 0 if n == 49 else PC_OF_ANSI[n - 40]
                self.tb = None
            elif 90 <= n <= 97:
                # Bold and FG; 90 from the note on 90-97.
                self.fg, self.bold, self.tf = PC_OF_ANSI[n - 90], True, None
            elif 100 <= n <= 107:
                # Blink and BG.
                self.bg, self.blink, self.tb = PC_OF_ANSI[n - 100], True, None
            elif n in (38, 48):
                form = numbers[i + 1] if i + 1 < len(numbers) else None
                chosen = None
                if form == 5 and i + 2 < len(numbers):
                    index = numbers[i + 2]
                    if index < 16:
                        chosen = ("pc", pc_of_ansi(index))
                    elif index <= 255:
                        chosen = ("rgb", self.palette256[index])
                    i += 2
                elif form == 2 and i + 4 < len(numbers):
                    rgb = tuple(numbers[i + 2:i + 5])
                    if max(rgb) <= 255:
                        chosen = ("rgb", rgb)
                    i += 4
                else:
                    break
                if chosen is not None:
                    if n == 38:
                        self.tf = chosen
                    else:
                        self.tb = chosen
            i += 1

    def ct24bc(self, numbers):
        if len(numbers) >= 4 and numbers[0] in (0, 1) and max(numbers[1:4]) <= 255:
            chosen = ("rgb", tuple(numbers[1:4]))
            if numbers[0] == 1:
                self.tf = chosen
            else:
                self.tb = chosen

    def mode(self, number, set_it):
        if number == 32:
            self.no_bright = set_it
        elif number == 33:
            self.blink_brightens = set_it
        elif number == 35:
            self.no_blink = set_it

    def osc(self, body):
        fields = body.split(";")
        if fields[0] == "4":
            for index, colour in zip(fields[1::2], fields[2::2]):
                if not index.isdigit() or int(index) > 255 or not colour.startswith("rgb:"):
                    continue
                channels = colour[4:].split("/")
                rgb = tuple(xterm_channel(c) for c in channels) if len(channels) == 3 else ()
                if len(rgb) != 3 or None in rgb:
                    continue
                self.palette256[int(index)] = rgb
                if int(index) < 16:
                    self.palette[pc_of_ansi(int(index))] = rgb
        elif fields[0] == "104":
            indexes = fields[1:] if len(fields) > 1 else [str(i) for i in range(256)]
            for index in indexes:
                if index.isdigit() and int(index) <= 255:
                    self.palette256[int(index)] = rgb_of_256(int(index))
                    if int(index) < 16:
                        self.palette[pc_of_ansi(int(index))] = PALETTE[pc_of_ansi(int(index))]

    def pen(self):
        """The (foreground, background, blink) that a character written now takes."""
        bright_background = self.ice or self.blink_brightens
        fg = self.tf or ("pc", self.fg | (8 if self.bold and not self.no_bright else 0))
        bg = self.tb or ("pc", self.bg | (8 if self.blink and bright_background else 0))
        blink = self.blink and not bright_background and not self.no_blink
        # A cell with a 24-bit colour keeps the palette colour beside it as it is now
        # (CTerm keeps it in an 'internal temporary palette'); so does a bright
        # background that the PC attribute cannot hold without iCE colours.
        if fg[0] == "rgb" or bg[0] == "rgb" or (not self.ice and bg[1] >= 8):
            fg = ("rgb", self.palette[fg[1]]) if fg[0] == "pc" else fg
            bg = ("rgb", self.palette[bg[1]]) if bg[0] == "pc" else bg
        return fg, bg, blink

    def shown(self, colour):
        return self.palette[colour[1]] if colour[0] == "pc" else colour[1]


class BbsTerminal(pyte.Screen):
    """A pyte screen with the conventions of a BBS caller's terminal. Each cell's fg
    holds the (foreground, background, blink) of CtermColours.pen."""

    def __init__(self, columns, lines, ice=False):
        self.ice = ice
        super().__init__(columns, lines)

    @property
    def default_char(self):
        return Char(" ", (("pc", 7), ("pc", 0), False))

    def reset(self):
        super().reset()
        self.colours = CtermColours(self.ice)
        self.saved_position = (0, 0)
        self.cursor.attrs = self.blank()

    def blank(self):
        return Char(" ", self.colours.pen())

    def draw(self, data):
        for char in data:
            self.buffer[self.cursor.y][self.cursor.x] = self.blank()._replace(data=char)
            if self.cursor.x + 1 < self.columns:
                self.cursor.x += 1
            elif modes.DECAWM in self.mode:
                self.carriage_return()
                self.linefeed()

    def index(self):
        if self.cursor.y == self.lines - 1:
            for y in range(self.lines - 1):
                self.buffer[y] = self.buffer[y + 1]
            self.buffer[self.lines - 1] = StaticDefaultDict(self.blank())
        else:
            self.cursor.y += 1

    def _erase(self, y, first, end):
        line = self.buffer[y]
        for x in range(first, end):
            line[x] = self.blank()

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
        self.colours.sgr(attrs)

    def set_mode(self, *modes_, **kwargs):
        if kwargs.get("private"):
            for number in modes_:
                self.colours.mode(number, True)
        super().set_mode(*modes_, **kwargs)

    def reset_mode(self, *modes_, **kwargs):
        if kwargs.get("private"):
            for number in modes_:
                self.colours.mode(number, False)
        super().reset_mode(*modes_, **kwargs)

    def select_24bit_colour(self, *numbers, **kwargs):
        if not kwargs.get("private"):
            self.colours.ct24bc(numbers)

    def cells(self):
        """(glyph, foreground RGB, background RGB, blink) of every cell."""
        shown = self.colours.shown
        return [[(c.data, shown(c.fg[0]), shown(c.fg[1]), c.fg[2])
                 for c in (self.buffer[y][x] for x in range(self.columns))]
                for y in range(self.lines)]


class BbsStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position",
               t="select_24bit_colour")


# pyte reads OSC strings but hands only titles on: the palette strings are taken from
# the text here, in order with the rest.
OSC = re.compile("\x1b\\]([^\x07\x1b]*)(?:\x07|\x1b\\\\)")


def pyte_cells(data, ice=False):
    screen = BbsTerminal(COLUMNS, ROWS, ice)
    stream = BbsStream(screen)
    text = host_text(data)
    at = 0
    for match in OSC.finditer(text):
        stream.feed(text[at:match.start()])
        screen.colours.osc(match.group(1))
        at = match.end()
    stream.feed(text[at:])
    return screen.cells()


def vorn_cells(bin_dir, path):
    result = subprocess.run([os.path.join(bin_dir, "vorn"), "view", "--cells", "--cols",
                             str(COLUMNS), "--rows", str(ROWS), path],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise RuntimeError("vorn view failed on %s: %s" % (path, result.stderr.decode()))
    return parse_cells(result.stdout.decode("utf-8"))


def parse_cells(text):
    """(glyph, foreground RGB, background RGB, blink) of every cell of `--cells`: from
    the attribute in the PC palette, or from the third line of a row where the screen
    shows colours that its attributes do not hold."""
    lines = text.split("\n")
    per_row = 3 if len(lines) > 2 and len(lines[2]) == 12 * COLUMNS else 2
    cells = []
    for y in range(ROWS):
        glyphs, attributes = lines[per_row * y], lines[per_row * y + 1]
        row = []
        for x in range(COLUMNS):
            attribute = int(attributes[2 * x:2 * x + 2], 16)
            fg, bg = PALETTE[attribute & 15], PALETTE[attribute >> 4 & 7]
            if per_row == 3:
                shown = bytes.fromhex(lines[per_row * y + 2][12 * x:12 * x + 12])
                fg, bg = tuple(shown[0:3]), tuple(shown[3:6])
            row.append((glyphs[x], fg, bg, bool(attribute & 0x80)))
        cells.append(row)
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
    ("24-bit colours", b"\x1b[38;2;1;2;3;48;2;250;240;230mA\x1b[1;10;20;30tB\x1b[0;200;0;0tC"
                       b"\x1b[38;5;214;48;5;238mD\x1b[1mE\x1b[5mF\x1b[7mG\x1b[0mH\x1b[2J"
                       b"\x1b[48;2;0;0;90mI\x1b[K\r\n\x1b[38;2;9;8;7m" + b"\r\n" * 30),
    ("negative image and concealed", b"\x1b[7;31mA\x1b[27mB\x1b[27mC\x1b[7;7mD\x1b[0;31;44;8mE"
                                     b"\x1b[42mF\x1b[0;1;44;8mG\x1b[28mH"),
    ("bright and blink modes", b"\x1b[?33h\x1b[5;41mA\x1b[?33l\x1b[5mB\x1b[?35hC\x1b[?35l"
                               b"\x1b[0;?32h\x1b[?32h\x1b[1;31mD\x1b[?32l\x1b[?31;34h\x1b[1;5mE"),
    ("palette", b"\x1b[31mA\x1b]4;1;rgb:12/34/56\x1b\\\x1b]4;100;rgb:01/02/03\x1b\\"
                b"\x1b[38;5;100mB\x1b]4;4;rgb:f/8/0;2;rgb:ffff/0000/8080\x1b\\\x1b[0;34mC\x1b[32mD"
                b"\x1b]104;2\x1b\\\x1b[32mE\x1b]4;1;#ff0000\x1b\\F"),
    ("palette reset", b"\x1b[31mA\x1b]4;1;rgb:12/34/56;7;rgb:ee/ee/ee\x1b\\\x1b]104\x1b\\B"),
    ("SGR edge cases", b"\x1b[38;5;256;31mA\x1b[38;2;256;0;0;32mB\x1b[38;3;33mC\x1b[0;21;1mD"
                       b"\x1b[90mE\x1b[91;22mF\x1b[104mG\x1b[" + b"0;" * 40 + b"1;33mH"
                       b"\x1b[38;5mI\x1b[2;3;4;23;24mJ\x1b[6;39;49mK"),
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
