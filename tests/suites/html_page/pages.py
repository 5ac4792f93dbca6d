"""Checks HTML pages of screens in a real browser (headless Chromium).

Every page is shown twice: once with a small script added that reports where the
browser put each screen and row (from --dump-dom, which also gives the text of every
row), and once as it is, for a screenshot. Each 8x16 cell of the screenshot must then
hold exactly the cell's glyph in its foreground colour on its background colour: the
glyph masks are cut from a page that shows all 256 glyphs, and those masks must equal
the VGA font's own glyphs as FreeType draws them, so a page drawn in another font, a
wrong colour or a wrong cell size all fail.
"""

import html.parser
import json
import os
import shutil
import subprocess
import tempfile

from PIL import Image, ImageDraw, ImageFont

CELL_WIDTH = 8
CELL_HEIGHT = 16
VGA_FONT = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf"

# The VGA's 16 colours in PC order, written out here rather than taken from the code.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# The pictures the VGA draws for the bytes below 32; Python's cp437 codec gives the
# rest, but for 127 (a house).
_CONTROL_PICTURES = (
    "\u0020\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
    "\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193"
    "\u2192\u2190\u221F\u2194\u25B2\u25BC")


def glyph_char(glyph):
    if glyph < 32:
        return _CONTROL_PICTURES[glyph]
    if glyph == 127:
        return "\u2302"
    return bytes([glyph]).decode("cp437")


_GLYPH_OF_CHAR = {glyph_char(glyph): glyph for glyph in range(255, 0, -1)}


def parse_cells(text):
    """A grid from the text of `vorn view --cells`: per row, a line of glyphs (UTF-8),
    a line of attributes (two hex digits a cell) and, when the screen shows colours
    that its attributes do not hold, a line of the colours shown (twelve a cell)."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    columns = len(lines[0]) if lines else 0
    per_row = 3 if len(lines) > 2 and len(lines[2]) == 12 * columns != 0 else 2
    rows = []
    colours = [] if per_row == 3 else None
    for at in range(0, len(lines) - 1, per_row):
        glyphs = [_GLYPH_OF_CHAR[char] for char in lines[at]]
        attributes = bytes.fromhex(lines[at + 1])
        if len(glyphs) != len(attributes):
            raise ValueError("row %d: %d glyphs, %d attributes" %
                             (at // per_row, len(glyphs), len(attributes)))
        rows.append(list(zip(glyphs, attributes)))
        if colours is not None:
            shown = bytes.fromhex(lines[at + 2])
            colours.append([(shown[i:i + 3], shown[i + 3:i + 6])
                            for i in range(0, len(shown), 6)])
    return Grid(rows, colours=colours)


class Grid:
    """Rows of (glyph, attribute) cells, and, for a screen with colours that its
    attributes do not hold, rows of the (foreground, background) RGB bytes shown."""

    def __init__(self, rows, caption="", colours=None):
        self.rows = rows
        self.colours = colours
        self.caption = caption
        self.columns = len(rows[0]) if rows else 0

    def text(self, row):
        return "".join(glyph_char(glyph) for glyph, _ in self.rows[row])

    def driver_input(self):
        lines = ["grid %d %d %s" % (self.columns, len(self.rows), self.caption)]
        for row in self.rows:
            lines.append("".join("%02X" % glyph for glyph, _ in row))
            lines.append("".join("%02X" % attribute for _, attribute in row))
        return "\n".join(lines) + "\n"


class Failures:
    def __init__(self):
        self.messages = []

    def add(self, message):
        self.messages.append(message)
        print("FAIL: " + message, flush=True)

    def __len__(self):
        return len(self.messages)


_LAYOUT_SCRIPT = """<script>
document.fonts.ready.then(() => {
  const box = e => { const r = e.getBoundingClientRect();
                     return [r.left + scrollX, r.top + scrollY, r.width, r.height]; };
  const layout = {
    fonts: [...document.fonts].map(f => f.family + ":" + f.status),
    width: document.documentElement.scrollWidth,
    height: document.documentElement.scrollHeight,
    screens: [...document.querySelectorAll(".screen")].map(s => ({
      box: box(s), rows: [...s.children].map(box)})),
  };
  const out = document.createElement("pre");
  out.id = "vorn-test-layout";
  out.textContent = JSON.stringify(layout);
  document.body.appendChild(out);
});
</script>"""


_HOLD_ANIMATIONS = ("<style>*{animation-play-state:paused!important;"
                    "animation-delay:-%dms!important}</style>")


class _DomReader(html.parser.HTMLParser):
    """The texts of each screen's rows, the frame captions, notes and the layout."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.screens = []
        self.headings = []
        self.notes = []
        self.metadata = []
        self.title = ""
        self.layout_text = ""
        self._stack = []  # (tag, role) of open elements
        self._text = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        role = None
        classes = (attrs.get("class") or "").split()
        parent = self._stack[-1][1] if self._stack else None
        if tag == "meta" and "name" in attrs:
            self.metadata.append((attrs["name"], attrs.get("content", "")))
            return
        if tag == "div" and "screen" in classes:
            role = "screen"
            self.screens.append([])
        elif tag == "div" and parent == "screen":
            role = "row"
            self._text = []
        elif tag in ("h2", "title") or (tag == "p" and "note" in classes):
            role = tag if tag != "p" else "note"
            self._text = []
        elif tag == "pre" and attrs.get("id") == "vorn-test-layout":
            role = "layout"
            self._text = []
        elif parent in ("row", "h2", "title", "note", "layout", "inner"):
            role = "inner"
        if tag in ("meta", "br", "img", "link"):
            return
        self._stack.append((tag, role))

    def handle_endtag(self, tag):
        while self._stack:
            open_tag, role = self._stack.pop()
            if role == "row":
                self.screens[-1].append("".join(self._text))
            elif role == "h2":
                self.headings.append("".join(self._text))
            elif role == "note":
                self.notes.append("".join(self._text))
            elif role == "title":
                self.title = "".join(self._text)
            elif role == "layout":
                self.layout_text = "".join(self._text)
            if role in ("row", "h2", "note", "title", "layout"):
                self._text = None
            if open_tag == tag:
                break

    def handle_data(self, data):
        if self._text is not None:
            self._text.append(data)


class Browser:
    def __init__(self, scratch):
        self.scratch = scratch
        self.binary = shutil.which("chromium") or "/usr/bin/chromium"
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)

    def _run(self, extra, page, scale=1):
        command = [self.binary, "--headless", "--disable-gpu", "--no-first-run",
                   "--force-device-scale-factor=%g" % scale, "--hide-scrollbars",
                   "--user-data-dir=" + self.profile]
        # The sandbox cannot start as root; a normal user keeps it.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command += extra + ["file://" + os.path.abspath(page)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=120)
        if result.returncode != 0:
            raise RuntimeError("chromium failed on %s: %s" %
                               (page, result.stderr.decode(errors="replace")[-2000:]))
        return result.stdout.decode("utf-8")

    def read_dom(self, page):
        """The page's rows, captions and metadata, and its layout in the browser."""
        with open(page, encoding="utf-8") as source:
            text = source.read()
        probe = page + ".probe.html"
        with open(probe, "w", encoding="utf-8") as out:
            out.write(text.replace("</body>", _LAYOUT_SCRIPT + "\n</body>"))
        reader = _DomReader()
        reader.feed(self._run(["--window-size=1024,768", "--virtual-time-budget=3000",
                               "--dump-dom"], probe))
        if not reader.layout_text:
            raise RuntimeError("the browser reported no layout for " + page)
        reader.layout = json.loads(reader.layout_text)
        return reader

    def screenshot(self, page, width, height, at_ms=None, scale=1):
        """A screenshot of the page's top-left width x height pixels (CSS pixels; the
        image has `scale` device pixels to each). With at_ms, every animation is held at
        that point of its cycle, so that blinking shows deterministically however busy
        the machine is."""
        shown = page
        if at_ms is not None:
            with open(page, encoding="utf-8") as source:
                text = source.read()
            shown = "%s.at%d.html" % (page, at_ms)
            with open(shown, "w", encoding="utf-8") as out:
                out.write(text.replace("</head>", _HOLD_ANIMATIONS % at_ms + "\n</head>", 1))
        png = "%s.x%g.png" % (shown, scale)
        self._run(["--window-size=%d,%d" % (width, height), "--virtual-time-budget=3000",
                   "--screenshot=" + png], shown, scale)
        return Image.open(png).convert("RGB")


def font_masks(font_file):
    """Each glyph of the font as FreeType draws it at 16 pixels, without smoothing."""
    font = ImageFont.truetype(font_file, CELL_HEIGHT)
    masks = []
    for glyph in range(256):
        cell = Image.new("L", (CELL_WIDTH, CELL_HEIGHT), 0)
        draw = ImageDraw.Draw(cell)
        draw.fontmode = "1"
        draw.text((0, 0), glyph_char(glyph), font=font, fill=255, anchor="la")
        masks.append(bytes(1 if value > 127 else 0 for value in cell.tobytes()))
    return masks


def cell_pixels(image, left, top):
    return image.crop((left, top, left + CELL_WIDTH, top + CELL_HEIGHT)).tobytes()


def expected_cell(mask, foreground, background):
    """The pixels of a cell; the colours as PC colour numbers or RGB bytes."""
    fg = foreground if isinstance(foreground, bytes) else bytes(PALETTE[foreground])
    bg = background if isinstance(background, bytes) else bytes(PALETTE[background])
    return b"".join(fg if bit else bg for bit in mask)


def shown_colours(attribute, ice, lit):
    """Foreground and background a cell shows; an unlit blinking cell shows only its
    background."""
    foreground = attribute & 0x0F
    background = (attribute >> 4) & 0x07
    if attribute & 0x80:
        if ice:
            background += 8
        elif not lit:
            foreground = background
    return foreground, background


def check_layout(name, dom, grids, failures):
    """Every screen where the grid says, with rows of exactly 16 pixels."""
    screens = dom.layout["screens"]
    if len(screens) != len(grids):
        failures.add("%s: %d screens on the page, %d expected" % (name, len(screens),
                                                                  len(grids)))
        return False
    good = True
    for index, (screen, grid) in enumerate(zip(screens, grids)):
        x, y, width, height = screen["box"]
        want = [grid.columns * CELL_WIDTH, len(grid.rows) * CELL_HEIGHT]
        if [width, height] != want or x != int(x) or y != int(y):
            failures.add("%s: screen %d is %gx%g at (%g,%g), expected %dx%d at whole "
                         "pixels" % (name, index + 1, width, height, x, y, *want))
            good = False
        for row, box in enumerate(screen["rows"]):
            if box[1] != y + row * CELL_HEIGHT or box[3] != CELL_HEIGHT:
                failures.add("%s: screen %d row %d is at y=%g, %g high; expected y=%d, "
                             "%d high" % (name, index + 1, row, box[1], box[3],
                                          y + row * CELL_HEIGHT, CELL_HEIGHT))
                good = False
                break
    return good


def check_texts(name, dom, grids, failures):
    """The text of every row, from the browser's DOM."""
    if len(dom.screens) != len(grids):
        failures.add("%s: %d screens in the DOM, %d expected" % (name, len(dom.screens),
                                                                 len(grids)))
        return
    for index, (rows, grid) in enumerate(zip(dom.screens, grids)):
        if len(rows) != len(grid.rows):
            failures.add("%s: screen %d has %d rows, %d expected" %
                         (name, index + 1, len(rows), len(grid.rows)))
            continue
        for row, text in enumerate(rows):
            if text != grid.text(row):
                failures.add("%s: screen %d row %d reads %r, expected %r" %
                             (name, index + 1, row, text, grid.text(row)))


def check_cells(name, image, dom, grids, masks, failures, ice=False, lit=True, limit=5):
    """Every cell of every screen against its glyph mask and colours."""
    bad = 0
    for index, (screen, grid) in enumerate(zip(dom.layout["screens"], grids)):
        left = int(screen["box"][0])
        top = int(screen["box"][1])
        for row, cells in enumerate(grid.rows):
            for column, (glyph, attribute) in enumerate(cells):
                foreground, background = shown_colours(attribute, ice, lit)
                if grid.colours is not None:
                    lit_foreground, background = grid.colours[row][column]
                    blinking_unlit = attribute & 0x80 and not ice and not lit
                    foreground = background if blinking_unlit else lit_foreground
                want = expected_cell(masks[glyph], foreground, background)
                got = cell_pixels(image, left + column * CELL_WIDTH, top + row * CELL_HEIGHT)
                if got == want:
                    continue
                bad += 1
                if bad <= limit:
                    at = next(i for i in range(0, len(want), 3) if got[i:i + 3] != want[i:i + 3])
                    pixel = at // 3
                    failures.add(
                        "%s: screen %d cell (%d,%d) glyph %02X attribute %02X: pixel (%d,%d) "
                        "is #%s, expected #%s" %
                        (name, index + 1, row, column, glyph, attribute, pixel % CELL_WIDTH,
                         pixel // CELL_WIDTH, got[at:at + 3].hex(), want[at:at + 3].hex()))
    if bad > limit:
        failures.add("%s: %d cells differ in all" % (name, bad))
    return bad == 0


class PageChecker:
    def __init__(self, scratch, failures):
        self.browser = Browser(scratch)
        self.failures = failures
        self.masks = None

    def load(self, name, page, grids):
        """Reads the page's DOM and checks its layout and row texts."""
        dom = self.browser.read_dom(page)
        if not any(status.endswith(":loaded") for status in dom.layout["fonts"]):
            self.failures.add("%s: no embedded font was loaded (%s)" %
                              (name, dom.layout["fonts"] or "none embedded"))
        layout_good = check_layout(name, dom, grids, self.failures)
        check_texts(name, dom, grids, self.failures)
        return dom, layout_good

    def shoot(self, page, dom, at_ms=None):
        width = max(1, int(dom.layout["width"]))
        height = max(1, int(dom.layout["height"]))
        return self.browser.screenshot(page, width, height, at_ms)

    def learn_glyphs(self, page, grid, font_file):
        """Cuts the 256 glyph masks from the all-glyphs page (white on black, glyph g
        at row g / 16, column g % 16) and checks them against the font itself."""
        name = "all glyphs"
        dom, layout_good = self.load(name, page, [grid])
        if not layout_good:
            return False
        image = self.shoot(page, dom)
        left, top = int(dom.layout["screens"][0]["box"][0]), int(dom.layout["screens"][0]["box"][1])
        reference = font_masks(font_file)
        white, black = bytes(PALETTE[15]), bytes(PALETTE[0])
        masks = []
        wrong = []
        blurred = []
        for glyph in range(256):
            pixels = cell_pixels(image, left + (glyph % 16) * CELL_WIDTH,
                                 top + (glyph // 16) * CELL_HEIGHT)
            triples = [pixels[i:i + 3] for i in range(0, len(pixels), 3)]
            if any(t not in (white, black) for t in triples):
                blurred.append("%02X" % glyph)
            mask = bytes(1 if t == white else 0 for t in triples)
            masks.append(mask)
            if mask != reference[glyph]:
                wrong.append("%02X" % glyph)
        if blurred:
            self.failures.add("%s: %d glyphs have pixels that are neither white nor black "
                              "(smoothed, or in another colour): %s" %
                              (name, len(blurred), " ".join(blurred[:32])))
        if wrong:
            self.failures.add("%s: %d glyphs differ from the VGA font's: %s" %
                              (name, len(wrong), " ".join(wrong[:32])))
            return False
        self.masks = masks
        return True
