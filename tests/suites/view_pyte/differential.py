"""vorn view against independent terminal emulators, cell by cell.

The reference is CTerm, the terminal most BBS callers use, as its manual
(SynchronetBBS/sbbs src/conio/cterm.adoc) describes it. Two emulators that share no
code with vorn stand in for it: pyte, and, for a file with a sequence that pyte does not
know (SU, SD, CBT, HPB, VPB), libvterm through tests/tools/vterm_cells.
Each departs from what the emulator does only where the manual says otherwise, and
every such place below names the manual's section. What neither emulator knows, and
the manual describes, is done here from the manual's text, again naming the section:
the colours (the SGR table, CT24BC, the DECSET modes 32, 33, 35, OSC 4 and OSC 104),
the strings and "ANSI" music that are consumed unseen, REP, CHT and CVT as the
characters they repeat, CTSMS and CTRMS, and SL, SR.

Every corpus file without host codes is shown on both at 80x25; the glyph and the
colours every cell shows must be equal. A file whose screens differ must be listed in
KNOWN_DIFFERENCES with the manual's section that explains it, and the bytes of that
cause must be in the file; a listed file whose screens are equal fails too, so that
the list stays true.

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

# Files whose screens differ, each with the manual's section that explains it and a
# pattern of the bytes in the file that cause it.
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


def host_bytes(data):
    """What the host sends: the bytes before Ctrl-Z, line by line, each line that has
    a line end (CR, an LF after it included) followed by CR LF."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    return b"\r\n".join(re.split(rb"\r\n?", data))


# A CSI sequence, the introducer of a string, or another escape sequence.
TOKEN = re.compile(rb"\x1b\[([\x30-\x3f]*)([\x20-\x2f]*)([\x40-\x7e])|\x1b([\]PX^_])"
                   rb"|\x1b([\x20-\x2f]*)([\x30-\x7e])")
# '"ANSI" Music': the bytes a music string may hold; 0x0E ends it.
MUSIC_BYTES = frozenset(b"aAbBcCdDeEfFgGlLmMnNoOpPsStT0123456789.-+#<> ")
# The sequences that pyte does not know and libvterm does.
LIBVTERM_ONLY = frozenset(b"STZjk")


# The modes of CSI ? h and l that CTSMS saves and the screen shows, as they start (origin
# mode and the left and right margins are left out: pyte has no restore without a move).
DEFAULT_MODES = {7: True, 25: True, 32: False, 33: False, 35: False}


def numbers_of(parameters):
    """The numbers of a parameter text ("1;;31" is 1, 0, 31); None for one that holds
    another byte ('Sequence Parameters': ':' is reserved)."""
    if re.search(rb"[^0-9;]", parameters):
        return None
    return [int(field) if field else 0 for field in parameters.split(b";")]


def cterm_events(data, colours):
    """The host's bytes as CTerm reads them, for an emulator: ("text", bytes),
    ("csi", marker, parameters, intermediates, final), ("escape", intermediates, final)
    and ("pen",) when the colours changed. The colours, the strings and the music are
    taken here; what CTerm drops is not passed on."""
    data = host_bytes(data)
    music = 1  # 'By default, CTerm allows both CSI N and CSI |'
    last_glyph = None  # what REP repeats
    modes, saved_modes = dict(DEFAULT_MODES), dict(DEFAULT_MODES)
    at = 0
    while at < len(data):
        match = TOKEN.search(data, at)
        text = data[at:match.start() if match else len(data)]
        if text:
            drawn = [b for b in text if b >= 32 or b not in KEPT_CONTROLS and b != 0]
            if drawn and drawn[-1] >= 32:
                last_glyph = drawn[-1]
            yield ("text", text)
        if not match:
            return
        at = match.end()
        if match.group(4):
            # 'ESC P', 'ESC X', 'ESC ]', 'ESC ^', 'ESC _': a string to its ST (or BEL),
            # shown nowhere; an OSC may set the palette.
            end = re.compile(rb"\x07|\x1b\\").search(data, at)
            body = data[at:end.start() if end else len(data)]
            at = end.end() if end else len(data)
            if match.group(4) == b"]" and end:
                colours.osc(body.decode("latin-1"))
                yield ("pen",)
            continue
        if match.group(3) is None:
            intermediates, final = match.group(5), match.group(6)
            if intermediates:
                continue  # 'nF Escape Sequences': CTerm supports none
            if final == b"c":
                colours.reset()
                music = 1
                modes, saved_modes = dict(DEFAULT_MODES), dict(DEFAULT_MODES)
                yield ("escape", b"", final)
                yield ("pen",)
            elif final == b"E":
                yield ("text", b"\r\n")  # 'ESC E' NEL: 'Same as CR LF'
            elif final in b"78HM":
                yield ("escape", b"", final)
            # Any other is 'silently dropped' (ESC D among them).
            continue
        marker, parameters = match.group(1)[:1], match.group(1)
        if marker in (b"<", b"=", b">", b"?"):
            parameters = parameters[1:]
        else:
            marker = b""
        intermediates, final = match.group(2), match.group(3)
        numbers = numbers_of(parameters)
        if numbers is None:
            continue
        if not marker and not intermediates and not parameters and (
                final == b"|" or (final == b"N" and music >= 1) or (final == b"M" and music == 2)):
            # '"ANSI" Music': the string through its 0x0E, or up to a byte it may not hold.
            while at < len(data) and data[at] in MUSIC_BYTES:
                at += 1
            if at < len(data) and data[at] == 0x0E:
                at += 1
            continue
        if marker == b"=" and final == b"M":
            music = numbers[0] if numbers[0] <= 2 else music  # 'CTSAM'
            continue
        if not marker and not intermediates and final == b"m":
            colours.sgr(numbers)
            yield ("pen",)
            continue
        if not marker and not intermediates and final == b"b":
            # 'REP': 'Repeats the previous graphic character Pn times' (once the screen is
            # covered, only the count's remainder in a row still moves the cursor).
            count = numbers[0] or 1
            cover = COLUMNS * (ROWS + 1)
            if count > cover:
                count = cover + (count - cover) % COLUMNS
            if last_glyph is not None:
                yield ("text", bytes([last_glyph]) * count)
            continue
        if not marker and not intermediates and final in b"IY":
            # 'CHT', 'CVT': 'Basically the same as sending TAB Pn times'.
            yield ("text", b"\t" * min(numbers[0] or 1, 65535))
            continue
        if not marker and not intermediates and final == b"t":
            colours.ct24bc(numbers)
            yield ("pen",)
            continue
        if marker == b"?" and final in b"hl":
            for number in numbers:
                colours.mode(number, final == b"h")
                if number in modes:
                    modes[number] = final == b"h"
            yield ("pen",)
        if marker == b"?" and final in b"su":
            # 'CTSMS', 'CTRMS': the modes of CSI ? h and l, all of them or those listed.
            listed = [n for n in modes if not parameters or n in numbers]
            if final == b"s":
                for number in listed:
                    saved_modes[number] = modes[number]
                continue
            for number in listed:
                if modes[number] != saved_modes[number]:
                    modes[number] = saved_modes[number]
                    colours.mode(number, modes[number])
                    yield ("csi", b"?", b"%d" % number, b"", b"h" if modes[number] else b"l")
            yield ("pen",)
            continue
        if not marker and not intermediates and final == b"g" and numbers[0] == 5:
            parameters = b"3"  # 'TBC': 5 'Deletes all tab stops', as 3
        if not marker and final in b"hl":
            continue  # CTerm has no ANSI modes: IRM, LNM... are dropped
        if intermediates and not (intermediates == b" " and final in b"@A"):
            continue  # no other sequence with an intermediate changes the screen
        if not marker and final == b"r":
            # 'DECSTBM' (its source, the VT100): margins with the top not above the bottom
            # are ignored, the cursor not moved.
            top = numbers[0] or 1
            bottom = min(numbers[1] if len(numbers) > 1 and numbers[1] else ROWS, ROWS)
            if top >= bottom:
                continue
            # 0 or nothing is the default, for pyte too (which keeps the old bottom for
            # an empty ESC[r).
            parameters = b"%d;%d" % (top, bottom)
        yield ("csi", marker, parameters, intermediates, final)


class BbsTerminal(pyte.Screen):
    """pyte, with CTerm's departures from a VT. Each cell's fg holds the (foreground,
    background, blink) of CtermColours.pen."""

    def __init__(self, columns, lines, colours):
        self.colours = colours
        super().__init__(columns, lines)

    @property
    def default_char(self):
        return Char(" ", (("pc", 7), ("pc", 0), False))

    def reset(self):
        super().reset()
        self.saved_position = None
        self.last_column_flag = False
        self.cursor.attrs = self.blank()

    def blank(self):
        return Char(" ", self.colours.pen())

    def pen_changed(self):
        self.cursor.attrs = self.blank()

    def draw(self, data):
        # 'End of line behaviour (wrapping)': the cursor moves to the next line as soon
        # as the last column is written; CSI = 4 h asks for the VT's way instead.
        if self.last_column_flag:
            super().draw(data)
            return
        for char in data:
            self.buffer[self.cursor.y][self.cursor.x] = self.blank()._replace(data=char)
            if self.cursor.x + 1 < self.columns:
                self.cursor.x += 1
            elif modes.DECAWM in self.mode:
                self.carriage_return()
                self.linefeed()

    def _fill_rows(self, first, end):
        for y in range(first, end):
            self.buffer[y] = StaticDefaultDict(self.blank())
            for x in range(self.columns):
                self.buffer[y][x] = self.blank()

    def _materialize(self):
        # pyte keeps only the rows it has met, and moves only those when lines go.
        for y in range(self.lines):
            self.buffer[y]

    # '0x0A Line Feed' and the scrolls: the new rows take the current attribute. With
    # margins ('DECSTBM', whose source is the VT100), the scroll is the region's, at its
    # bottom margin; below the region the cursor goes down to the screen's last row and
    # stops there (pyte would pull it into the region).
    def index(self):
        top, bottom = self.margins or (0, self.lines - 1)
        if self.cursor.y == bottom:
            self._materialize()
            super().index()
            self._fill_rows(bottom, bottom + 1)
        elif self.cursor.y < self.lines - 1:
            self.cursor.y += 1

    # 'CUU', 'CUD': 'stops the cursor at the screen boundary'; inside the region, at its
    # margins (the VT100's DECSTBM), where pyte stops a cursor from outside too.
    def cursor_up(self, count=None):
        top, bottom = self.margins or (0, self.lines - 1)
        limit = top if self.cursor.y >= top else 0
        self.cursor.y = max(self.cursor.y - (count or 1), limit)

    def cursor_down(self, count=None):
        top, bottom = self.margins or (0, self.lines - 1)
        limit = bottom if self.cursor.y <= bottom else self.lines - 1
        self.cursor.y = min(self.cursor.y + (count or 1), limit)

    def reverse_index(self):
        top, bottom = self.margins or (0, self.lines - 1)
        if self.cursor.y == top:
            self._materialize()
            super().reverse_index()
            self._fill_rows(top, top + 1)
        elif self.cursor.y > 0:
            self.cursor.y -= 1

    # 'IL', 'DL': the new lines are filled with the current attribute.
    def insert_lines(self, count=None):
        count = count or 1
        top, bottom = self.margins or (0, self.lines - 1)
        y = self.cursor.y
        self._materialize()
        super().insert_lines(count)
        if top <= y <= bottom:
            self._fill_rows(y, min(y + count, bottom + 1))

    def delete_lines(self, count=None):
        count = count or 1
        top, bottom = self.margins or (0, self.lines - 1)
        y = self.cursor.y
        self._materialize()
        super().delete_lines(count)
        if top <= y <= bottom:
            self._fill_rows(max(bottom + 1 - count, y), bottom + 1)

    # 'ICH', 'DCH': the hole and the opened blanks take the current attribute.
    def insert_characters(self, count=None):
        count = count or 1
        x = self.cursor.x
        super().insert_characters(count)
        for column in range(x, min(x + count, self.columns)):
            self.buffer[self.cursor.y][column] = self.blank()

    def delete_characters(self, count=None):
        # 'DCH': 'If the cursor is not currently inside the scrolling margins, has no
        # effect.'
        top, bottom = self.margins or (0, self.lines - 1)
        if not top <= self.cursor.y <= bottom:
            return
        count = count or 1
        super().delete_characters(count)
        for column in range(max(self.columns - count, self.cursor.x), self.columns):
            self.buffer[self.cursor.y][column] = self.blank()

    # 'SL', 'SR' (pyte has neither): the screen's contents shift, holes in the
    # current attribute.
    def shift_columns(self, count):
        for y in range(self.lines):
            line = [self.buffer[y][x] for x in range(self.columns)]
            if count > 0:
                line = line[count:] + [self.blank()] * min(count, self.columns)
            else:
                line = [self.blank()] * min(-count, self.columns) + line[:count]
            for x in range(self.columns):
                self.buffer[y][x] = line[x]

    def _erase(self, y, first, end):
        line = self.buffer[y]
        for x in range(first, end):
            line[x] = self.blank()

    # 'ED': 0, 1 and 2 only; 2 also 'moves the cursor to position 1/1'.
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

    # What pyte lacks, when a file also holds SL or SR (which libvterm lacks): 'SU',
    # 'SD' (in the margins, new lines in the current attribute), 'CBT', 'HPB', 'VPB'.
    def scroll_lines(self, count):
        top, bottom = self.margins or (0, self.lines - 1)
        self._materialize()
        rows = [self.buffer[y] for y in range(top, bottom + 1)]
        height = len(rows)
        count = max(-height, min(height, count))
        if count > 0:
            rows = rows[count:] + [None] * count
        else:
            rows = [None] * -count + rows[:height + count]
        for offset, line in enumerate(rows):
            if line is None:
                self._fill_rows(top + offset, top + offset + 1)
            else:
                self.buffer[top + offset] = line

    def back_tab(self, count):
        for _ in range(count):
            stops = [stop for stop in self.tabstops if stop < self.cursor.x]
            self.cursor.x = max(stops) if stops else 0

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

    # 'HT': to the next stop, else the last column; from the last column (the wrap
    # section: 'A tab will wrap to the next line only if the current cursor position is
    # the last character on the line') to the first column of the next line.
    def tab(self):
        if self.cursor.x >= self.columns - 1 and modes.DECAWM in self.mode:
            self.carriage_return()
            self.linefeed()
        else:
            super().tab()

    # 'SCOSC', 'SCORC', and 'ESC 7', 'ESC 8' ('same as CSI s'): the position only; 'If
    # no position has been saved, the cursor is not moved.'
    def save_position(self, *args, **kwargs):
        if args in ((), (0,)) and not kwargs.get("private"):
            self.saved_position = (self.cursor.x, self.cursor.y)

    def restore_position(self, *args, **kwargs):
        if args in ((), (0,)) and not kwargs.get("private") and self.saved_position:
            self.cursor.x, self.cursor.y = self.saved_position

    def save_cursor(self):
        self.save_position()

    def restore_cursor(self):
        self.restore_position()

    def select_graphic_rendition(self, *attrs, **kwargs):
        pass  # taken by cterm_events

    # DECSET 6 (origin mode, from the VT102): a position outside the margins is held at
    # them, where pyte ignores the move.
    def cursor_position(self, line=None, column=None):
        if modes.DECOM in self.mode and self.margins and line:
            top, bottom = self.margins
            line = min(line, bottom - top + 1)
        super().cursor_position(line, column)

    def cursor_to_line(self, line=None):
        if modes.DECOM in self.mode and self.margins is None:
            # pyte fails on VPA in origin mode without margins: the screen is the region.
            self.cursor.y = min(max((line or 1) - 1, 0), self.lines - 1)
            return
        super().cursor_to_line(line)

    def cells(self):
        """(glyph, foreground RGB, background RGB, blink) of every cell."""
        shown = self.colours.shown
        return [[(c.data, shown(c.fg[0]), shown(c.fg[1]), c.fg[2])
                 for c in (self.buffer[y][x] for x in range(self.columns))]
                for y in range(self.lines)]


class BbsStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position")


def pyte_cells(data, ice=False):
    colours = CtermColours(ice)
    screen = BbsTerminal(COLUMNS, ROWS, colours)
    stream = BbsStream(screen)
    for event in cterm_events(data, colours):
        if event[0] == "text":
            stream.feed(glyph_text(event[1]))
        elif event[0] == "pen":
            screen.pen_changed()
        elif event[0] == "escape":
            stream.feed("\x1b" + event[2].decode())
        else:
            _, marker, parameters, intermediates, final = event
            numbers = numbers_of(parameters)
            count = numbers[0] or 1
            if intermediates == b" ":
                screen.shift_columns(count * (1 if final == b"@" else -1))
            elif not marker and final in b"ST":
                screen.scroll_lines(count if final == b"S" else -count)
            elif not marker and final == b"Z":
                screen.back_tab(count)
            elif not marker and final == b"j":
                screen.cursor_back(count)
            elif not marker and final == b"k":
                screen.cursor_up(count)
            elif marker == b"=" and final in b"hl" and numbers[0] in (4, 5):
                screen.last_column_flag = final == b"h"
            else:
                stream.feed("\x1b[" + (marker + parameters + final).decode())
    return screen.cells()


# The glyphs as libvterm gets them: printable ASCII as it is, every other byte that the
# terminal draws as a character of the private use area, one column wide.
def vterm_glyphs(data):
    return "".join(chr(b) if 32 <= b < 127 or b in KEPT_CONTROLS else chr(0xE000 + b)
                   for b in data if b != 0)


def vterm_char(code):
    return bytes([code - 0xE000]).decode("cp437") if code >= 0xE000 else chr(code)


def vterm_pen(colours):
    """The current colours as explicit SGR for libvterm: a PC colour as its palette
    entry (so that the palette stays the screen's), a 24-bit one as it is."""
    fg, bg, blink = colours.pen()
    parts = ["0", "5"] if blink else ["0"]
    for colour, base in ((fg, "38"), (bg, "48")):
        if colour[0] == "pc":
            parts.append("%s;5;%d" % (base, ANSI_OF_PC[colour[1]]))
        else:
            parts.append("%s;2;%d;%d;%d" % ((base,) + tuple(colour[1])))
    return "\x1b[" + ";".join(parts) + "m"


ANSI_OF_PC = [pc_of_ansi(i) for i in range(16)]
ANSI_OF_PC = [ANSI_OF_PC.index(pc) for pc in range(16)]


def vterm_cells(bin_dir, data, ice=False):
    colours = CtermColours(ice)
    text = []
    for event in cterm_events(data, colours):
        if event[0] == "text":
            text.append(vterm_glyphs(event[1]))
        elif event[0] == "pen":
            text.append(vterm_pen(colours))
        elif event[0] == "escape":
            text.append("\x1b" + event[2].decode())
        else:
            _, marker, parameters, intermediates, final = event
            text.append("\x1b[" + (marker + parameters + intermediates + final).decode())
            if final == b"J" and not marker and numbers_of(parameters)[0] == 2:
                text.append("\x1b[H")  # 'ED' 2 'also moves the cursor to position 1/1'
    result = subprocess.run([os.path.join(bin_dir, "vterm_cells"), str(COLUMNS), str(ROWS)],
                            input="".join(text).encode("utf-8"), stdout=subprocess.PIPE,
                            check=True)

    def colour(text, default):
        if text == "d":
            return colours.palette[default]
        if text.startswith("i"):
            return colours.palette[pc_of_ansi(int(text[1:]))]
        return tuple(bytes.fromhex(text[1:]))

    cells = []
    for line in result.stdout.decode().splitlines():
        row = []
        for cell in line.split(" "):
            code, fg, bg, blink = cell.split(",")
            row.append((vterm_char(int(code, 16)), colour(fg, 7), colour(bg, 0), blink == "1"))
        cells.append(row)
    return cells


def needs_libvterm(data):
    """Whether the file holds a sequence that pyte lacks and libvterm has, and none
    that libvterm lacks (SL, SR; the reference does them on pyte)."""
    csi = [m for m in TOKEN.finditer(host_bytes(data)) if m.group(3)]
    if any(m.group(2) == b" " and m.group(3) in (b"@", b"A") for m in csi):
        return False
    return any(m.group(1)[:1] not in (b"<", b"=", b">", b"?") and not m.group(2) and
               m.group(3)[0] in LIBVTERM_ONLY for m in csi)


def reference_cells(bin_dir, data):
    """The reference screen, and the emulator that drew it."""
    if needs_libvterm(data):
        return vterm_cells(bin_dir, data), "libvterm"
    return pyte_cells(data), "pyte"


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


def differences(a, b, emulator="pyte"):
    """The cells that differ. libvterm erases with the default foreground, which a
    space does not show, so there a space's foreground is not compared."""
    def same(p, q):
        if emulator == "libvterm" and p[0] == q[0] == " ":
            return p[2:] == q[2:]
        return p == q
    return [(y, x) for y in range(ROWS) for x in range(COLUMNS) if not same(a[y][x], b[y][x])]


def describe(reference, vorn_side, cells, emulator):
    y, x = cells[0]
    return "%d cells differ, first at row %d column %d: %s %r, vorn %r" % (
        len(cells), y + 1, x + 1, emulator, reference[y][x], vorn_side[y][x])


def compare_file(bin_dir, path):
    with open(path, "rb") as f:
        data = f.read()
    shown = data.split(b"\x1a", 1)[0]
    if HOST_CODES.search(shown):
        return path, "host codes", None
    expected, emulator = reference_cells(bin_dir, data)
    actual = vorn_cells(bin_dir, path)
    cells = differences(expected, actual, emulator)
    return path, None, describe(expected, actual, cells, emulator) if cells else ""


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
    # pyte's own screen operations, with CTerm's departures.
    ("a scroll region scrolls alone", b"top\x1b[5;10r\x1b[10;1H\x1b[44m" + b"x\n" * 8 +
                                     b"\x1b[Hy\x1b[20;1H\n\n\n\n\n\n"),
    ("lines inserted and deleted in the region", b"".join(b"%d\r\n" % i for i in range(20)) +
        b"\x1b[3;12r\x1b[5;3H\x1b[42m\x1b[2L\x1b[8;4H\x1b[3M\x1b[20;1H\x1b[L*\x1b[r"),
    ("characters inserted, deleted, erased", b"abcdefghij\x1b[1;3H\x1b[45m\x1b[2@\x1b[1;8H"
                                             b"\x1b[3P\x1b[2;1Hklmnop\x1b[2;2H\x1b[3X"),
    ("reverse index at the top", b"a\r\nb\x1b[H\x1b[41m\x1bMc\x1b[3;5r\x1b[3;1H\x1bMd"),
    ("tabs at the end of a line", b"\x1b[1;75H\tx\x1b[2;80H\ty\x1b[5;1H\x1bH\x1b[3g\tz"),
    ("save and restore the position only", b"\x1b[u@\x1b[3;3H\x1b[1;31m\x1b7\x1b[0m\x1b[H"
                                           b"a\x1b8b\x1b[5;5Hc\x1b[ud"),
    ("ESC D dropped, ESC E a new line", b"ab\x1bDc\x1bEd\x1b#8\x1b(0qq"),
    ("no ANSI modes: insert mode is dropped", b"abc\x1b[1;1H\x1b[4hX\x1b[4l\x1b[20hY\nZ"),
    ("ED 3 is not an erase", b"abc\x1b[3Jd"),
    ("DCH outside the margins does nothing", b"abcdef\x1b[1;31m\x1b[3;8r\x1b[1;2H\x1b[2P"
                                             b"\x1b[4;2H\x1b[2P"),
    ("strings and music are not drawn", b"a\x1bPq#0;2;0;0;0\x1b\\b\x1b_SyncTERM:VER\x1b\\c"
                                        b"\x1b^pm\x1b\\d\x1b[|MFT120O4CDE\x0ee\x1b[NL8ab\x0ef"
                                        b"\x1b[MFtext"),
    ("music introducers switched", b"\x1b[=2Ma\x1b[MFCDE\x0eb\x1b[=0M\x1b[NCDE\x0ec"),
    ("the last column flag", b"\x1b[=4h" + b"x" * 80 + b"\ry\x1b[=4l" + b"z" * 80 + b"\rw"),
    ("SL and SR", b"abcdef\r\nghijkl\x1b[44m\x1b[2 @\x1b[1 A"),
    ("reset", b"\x1b[5;10r\x1b[1;31;44m\x1b]4;1;rgb:1/2/3\x1b\\abc\x1bcd\x1b[31me"),
    ("origin mode", b"\x1b[5;10r\x1b[?6h\x1b[Ha\x1b[3;4Hb\x1b[99;1Hc\x1b[?6ld"),
    ("absolute moves", b"\x1b[5Ga\x1b[3dB\x1b[7`c\x1b[2ad\x1b[2ee\x1b[2Ef\x1b[Fg"),
    ("tab stops", b"\x1b[1;5H\x1bH\x1b[1;1H\ta\x1b[1;5H\x1b[0g\x1b[1;1H\tb\x1b[3g\x1b[2;1H\tc"),
    ("IL outside the region", b"a\r\nb\r\nc\x1b[2;3r\x1b[1;1H\x1b[L\x1b[3;1H\x1b[M\x1b[r"),
    ("CUP clamps", b"\x1b[0;0Ha\x1b[30;90Hb\x1b[;5Hc"),
    ("DECSTBM invalid", b"\x1b[5;5r\x1b[10;1Hx\x1b[20;10r\x1b[25;1H\n\ny"),
    ("wrap off at last col", b"\x1b[?7l\x1b[1;79Habcd\x1b[?7h\x1b[2;79Habcd"),
    ("CSI ? s/u modes", b"\x1b[?7l\x1b[?s\x1b[?7h\x1b[?u\x1b[1;79Habc"),
    ("BS at col 0 and wrap", b"\x08a\x1b[1;80Hb\x08c"),
    ("ED 1 / EL 1 with colours", b"abcdef\r\nghijkl\x1b[44m\x1b[2;3H\x1b[1J\x1b[1;5H\x1b[1K"),
    ("ESC c clears", b"abc\x1b[5;10r\x1b[?6h\x1bcd\r\n\x1b[20;1Hx\n\n\n\n\n\n\ny"),
    ("ECH past end", b"abcdef\x1b[1;4H\x1b[41m\x1b[99X"),
    ("DCH big", b"abcdefghij\x1b[1;3H\x1b[42m\x1b[999P"),
    ("ICH big", b"abcdefghij\x1b[1;3H\x1b[42m\x1b[999@"),
    ("RI in region", b"\x1b[3;6r\x1b[3;1Ha\x1b[2;1H\x1bMb\x1bMc"),
    ("LF below region", b"\x1b[3;6r\x1b[10;1Ha\n\n\x1b[25;1Hb\nc"),
    ("SU with region", b"".join(b"%d\r\n" % i for i in range(24)) + b"\x1b[5;10r\x1b[3S\x1b[2T"),
    ("CBT at col 0", b"\x1b[Za\x1b[1;9H\x1b[Zb"),
    ("CHT many", b"a\x1b[99Ib"),
    ("VPB/HPB clamp", b"\x1b[3;3H\x1b[9kX\x1b[9jY"),
    ("DECSTBM bottom 0 is the last line", b"\x1b[8;0r\x1b[10B\x1b[10Aa"),
    ("CPL and CNL stop at the margins", b"\x1b[2;24r\rg\x1b[1F\x1b[8b\x1b[24;3H\x1b[2Eh"),
    ("CUD and CUU from outside the region", b"\x1b[2;5r\x1b[30Bj\x1b[10;1H\x1b[30Ak"
                                            b"\x1b[3;10r\x1b[20;4H\x1b[99Bl\x1b[2;1H\x1b[99Am"),
    ("CHT with no stop left goes on", b"abc\x1b[3g\x1b[79Ix\x1b[10;1Hb\x1b[5g\x1b[10I"
                                      b"\x1b[8b"),
    ("CHT after ESC[r scrolls the screen", b"a\x1b[1;2r\x1b[r\x1b[200Ib\x1b[3g\x1b[24;1H"
                                           b"c\x1b[9Id"),
    # What pyte does not know: libvterm.
    ("SU and SD", b"".join(b"%d\r\n" % i for i in range(10)) + b"\x1b[44m\x1b[2S\x1b[5;8r"
                  b"\x1b[3T\x1b[r\x1b[S"),
    ("REP", b"ab\x1b[3bc\x1b[b\x1b[41m\x1b[100b"),
    ("CHT, CBT and CVT", b"a\x1b[2Ib\x1b[Zc\x1b[3Zd\x1b[Ye\x1b[1;78H\x1b[Zf"),
    ("HPB and VPB", b"\x1b[5;20Habc\x1b[2jX\x1b[3kY\x1b[99jZ\x1b[99k!"),
    ("libvterm: wrap, tabs, clear, save", b"\x1b[k" + b"x" * 85 +
                                          b"\x1b[1;80H\tq\x1b[3;3H\x1b7\x1b[43m"
                                          b"\x1b[2J\x1b8r\x1b[4;80Hs\x1b[b"),
]


def self_test(bin_dir):
    import tempfile
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, data in SELF_TEST_CASES:
            path = os.path.join(scratch, "case.ans")
            with open(path, "wb") as f:
                f.write(data)
            (expected, emulator), actual = reference_cells(bin_dir, data), vorn_cells(bin_dir, path)
            cells = differences(expected, actual, emulator)
            if cells:
                print("self-test %s: %s" % (name, describe(expected, actual, cells, emulator)))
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
