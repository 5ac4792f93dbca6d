"""The images of `vorn view --png`, decoded by PIL.

  check.py BIN_DIR [CORPUS_DIR]

Each image is compared pixel for pixel: with Chromium's screenshot of the --html page of
the same file (blinking cells lit on both), or with the screen model's cells drawn in
the VGA font's glyphs as FreeType renders them. Exits 0 when every check passed, 1 when
one failed, 77 when all passed but the corpus was missing.
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "html_page"))
import pages  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
HEIGHT = pages.CELL_HEIGHT


def run_vorn(bin_dir, *words, cwd=None):
    result = subprocess.run([os.path.join(bin_dir, "vorn"), "view", *words], cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def cells_of(bin_dir, failures, label, *words, cwd=None):
    status, cells, err = run_vorn(bin_dir, "--cells", *words, cwd=cwd)
    if status != 0:
        failures.add("%s: vorn view --cells ended with %d: %s" % (label, status, err))
        return None
    return pages.parse_cells(cells.decode("utf-8"))


def drawn(grid, masks, ice=False, cell_width=8, rows=None, columns=None):
    """The RGB bytes of a grid drawn from the masks, blinking cells lit, padded in black
    to `rows` and `columns`."""
    rows = rows or len(grid.rows)
    columns = columns or grid.columns
    black = bytes(pages.PALETTE[0])
    lines = []
    for row in range(rows):
        cells = grid.rows[row] if row < len(grid.rows) else []
        for y in range(HEIGHT):
            line = []
            for column in range(columns):
                if column >= len(cells):
                    line.append(black * cell_width)
                    continue
                glyph, attribute = cells[column]
                foreground, background = pages.shown_colours(attribute, ice, True)
                fg, bg = bytes(pages.PALETTE[foreground]), bytes(pages.PALETTE[background])
                bits = masks[glyph][y * 8:(y + 1) * 8]
                line.extend(fg if bit else bg for bit in bits)
                if cell_width == 9:
                    ninth = bits[7] and 0xC0 <= glyph <= 0xDF
                    line.append(fg if ninth else bg)
            lines.append(b"".join(line))
    return b"".join(lines)


def first_difference(got, want, width):
    for at in range(0, min(len(got), len(want)), 3):
        if got[at:at + 3] != want[at:at + 3]:
            pixel = at // 3
            return "pixel (%d,%d) is #%s, expected #%s" % (
                pixel % width, pixel // width, got[at:at + 3].hex(), want[at:at + 3].hex())
    return "%d bytes, expected %d" % (len(got), len(want))


def compare(failures, label, image, want, size):
    if image.size != size:
        failures.add("%s: the image is %dx%d, expected %dx%d" % (label, *image.size, *size))
        return False
    got = image.convert("RGB").tobytes()
    if got != want:
        failures.add("%s: %s" % (label, first_difference(got, want, size[0])))
        return False
    return True


def open_png(failures, label, data):
    """The decoded image, or None when PIL cannot read it."""
    path = os.path.join(SCRATCH, "decoded.png")
    with open(path, "wb") as out:
        out.write(data)
    try:
        image = Image.open(path)
        image.load()
    except Exception as error:  # noqa: BLE001 - any fault of the file is a failure
        failures.add("%s: PIL cannot read the image: %s" % (label, error))
        return None
    if image.format != "PNG":
        failures.add("%s: PIL reads it as %s" % (label, image.format))
        return None
    return image


def driver_png(bin_dir, grid, *options):
    result = subprocess.run([os.path.join(bin_dir, "html_page_driver"), "--png", *options],
                            input=grid.driver_input().encode(), stdout=subprocess.PIPE,
                            check=True)
    return result.stdout


def check_glyphs_and_colours(failures, bin_dir, masks):
    """Every glyph against FreeType's rendering, every attribute in its colours."""
    grid = pages.Grid([[(row * 16 + column, 0x0F) for column in range(16)]
                       for row in range(16)])
    image = open_png(failures, "all glyphs", driver_png(bin_dir, grid))
    if image is not None:
        if image.mode != "P" or image.info.get("transparency") is not None:
            failures.add("all glyphs: mode %s, expected a palette image" % image.mode)
        compare(failures, "all glyphs", image, drawn(grid, masks), (128, 256))
    glyphs = [0xB1, ord("A"), 0xDC, 0x02]
    grid = pages.Grid([[(glyphs[(row + column) % 4], row * 16 + column)
                        for column in range(16)] for row in range(16)])
    for ice in (False, True):
        label = "all attributes" + (", --ice" if ice else "")
        image = open_png(failures, label, driver_png(bin_dir, grid, *(["--ice"] if ice else [])))
        if image is not None:
            compare(failures, label, image, drawn(grid, masks, ice=ice), (128, 256))


def check_nine_pixel_cells(failures, bin_dir, scratch, masks):
    """Rows of ─ (C4) join across the ninth columns; rows of │ (B3) leave them blank."""
    path = os.path.join(scratch, "lines.ans")
    with open(path, "wb") as out:
        out.write(b"\x1b[1;36m" + b"\xc4" * 10 + b"\r\n" + b"\xb3" * 10 + b"\r\n\xc5\xda\xbfA")
    out_png = os.path.join(scratch, "lines.png")
    status, _, err = run_vorn(bin_dir, "--png", out_png, "--cell-width", "9", "--cols", "11",
                              "--rows", "3", path)
    if status != 0 or err:
        failures.add("--cell-width 9: vorn view ended with %d: %s" % (status, err))
        return
    image = Image.open(out_png).convert("RGB")
    if image.size != (99, 48):
        failures.add("--cell-width 9: the image is %dx%d, expected 99x48" % image.size)
        return
    cyan, black = pages.PALETTE[11], pages.PALETTE[0]
    pixels = image.load()
    c4 = masks[0xC4]
    line_rows = 0
    for y in range(HEIGHT):
        bits = c4[y * 8:(y + 1) * 8]
        row = [pixels[x, y] for x in range(90)]
        if all(bits):
            line_rows += 1
            if row != [cyan] * 90:
                failures.add("--cell-width 9: row %d of the C4 cells is not one line" % y)
        elif not any(bits) and row != [black] * 90:
            failures.add("--cell-width 9: row %d of the C4 cells is not dark" % y)
        b3_ninths = [pixels[column * 9 + 8, HEIGHT + y] for column in range(10)]
        if b3_ninths != [black] * 10:
            failures.add("--cell-width 9: row %d of the B3 cells has a lit ninth column" % y)
    if line_rows == 0:
        failures.add("--cell-width 9: the C4 glyph has no row lit from edge to edge")
    grid = cells_of(bin_dir, failures, "lines", "--cols", "11", "--rows", "3", path)
    if grid is not None:
        compare(failures, "--cell-width 9, every cell", image,
                drawn(grid, masks, cell_width=9), (99, 48))


def check_against_page(failures, checker, bin_dir, scratch, label, path, options, cwd=None):
    """The image against Chromium's screenshot of the page, blinking cells lit on both;
    the image's file when they are equal."""
    grid = cells_of(bin_dir, failures, label, *options, path, cwd=cwd)
    if grid is None:
        return None
    base = os.path.join(scratch, label.replace("/", "_").replace(" ", "_"))
    status, _, err = run_vorn(bin_dir, "--html", base + ".html", "--no-blink", *options, path,
                              cwd=cwd)
    if status != 0 or err:
        failures.add("%s: vorn view --html ended with %d: %s" % (label, status, err))
        return None
    status, _, err = run_vorn(bin_dir, "--png", base + ".png", *options, path, cwd=cwd)
    if status != 0 or err:
        failures.add("%s: vorn view --png ended with %d: %s" % (label, status, err))
        return None
    dom, good = checker.load(label, base + ".html", [grid])
    if not good:
        return None
    shot = checker.shoot(base + ".html", dom)
    left, top, width, height = (int(value) for value in dom.layout["screens"][0]["box"])
    screen = shot.crop((left, top, left + width, top + height))
    with open(base + ".png", "rb") as source:
        image = open_png(failures, label, source.read())
    if image is not None and compare(failures, label + " against the page's screenshot",
                                     image, screen.tobytes(), (width, height)):
        print("checked %s: %dx%d pixels equal the page's" % (label, width, height))
        return base + ".png"
    return None


def check_true_colours(failures, checker, bin_dir, scratch):
    """Files with 24-bit colours and a changed palette: the image holds the colours the
    page shows, in an 8-bit palette while they are at most 256, else in RGB."""
    few = (b"\x1b[38;2;255;128;0mOrange \x1b[48;2;10;20;30m\xdb\xb1 on slate \x1b[0m"
           b"\x1b]4;1;rgb:12/34/56\x07\x1b[34m\xdb\xdb new blue\r\n")
    many = b"".join(b"\x1b[48;2;%d;%d;200m%c" % (at % 256, at // 256 * 100, 0x41 + at % 26)
                    for at in range(400)) + b"\x1b[0m\r\n"
    for name, data, form in (("few 24-bit colours", few, (3, 8)),
                             ("400 24-bit colours", many, (2, 8))):
        path = os.path.join(scratch, name.replace(" ", "-") + ".ans")
        with open(path, "wb") as out:
            out.write(data)
        image_path = check_against_page(failures, checker, bin_dir, scratch, name, path, [])
        if image_path is None:
            continue
        with open(image_path, "rb") as source:
            header = source.read(26)
        if (header[25], header[24]) != form:
            failures.add("%s: colour type %d, %d bits; expected %d, %d bits" %
                         (name, header[25], header[24], *form))


def check_frames(failures, bin_dir, scratch, masks):
    """An animated image: a frame per stop, each the screen of the file cut just before
    the stop, shown for the stop's time; the final screen last and as the default
    image; a cap leaves the rest out."""
    lines = [b"\x1b[1;33mone", b"two\x01", b"\x1b[44mthree\x17", b"four\x0c",
             b"five\x1b[5;31m blink", b"six"]
    data = b"\r\n".join(lines) + b"\r\n"
    path = os.path.join(scratch, "stops.ans")
    with open(path, "wb") as out:
        out.write(data)
    stops = [(data.index(b"\x01"), 2000), (data.index(b"\x17"), 1000),
             (data.index(b"\x0c"), 1000), (len(data), 0)]
    grids = []
    for number, (end, _) in enumerate(stops):
        cut = os.path.join(scratch, "stops-%d.ans" % number)
        with open(cut, "wb") as out:
            out.write(data[:end])
        grids.append(cells_of(bin_dir, failures, "stops cut %d" % number, cut))
    if None in grids:
        return
    for cap, shown in ((None, len(stops)), ("2", 2)):
        label = "frames of stops.ans" + (" capped at " + cap if cap else "")
        out_png = os.path.join(scratch, "stops-%s.png" % cap)
        words = ["--png", out_png, "--pause", "frames"] + (["--max-frames", cap] if cap else [])
        status, _, err = run_vorn(bin_dir, *words, path)
        if status != 0 or err:
            failures.add("%s: vorn view ended with %d: %s" % (label, status, err))
            continue
        with open(out_png, "rb") as source:
            image = open_png(failures, label, source.read())
        if image is None:
            continue
        # PIL counts the default image, which is no frame of the animation, first.
        if not image.is_animated or image.n_frames != shown + 1:
            failures.add("%s: %d images, expected the default and %d frames" %
                         (label, getattr(image, "n_frames", 1), shown))
            continue
        if image.info.get("loop") != 1:
            failures.add("%s: plays %r times, expected once" % (label, image.info.get("loop")))
        size = (640, 400)
        compare(failures, label + ", default image", image, drawn(grids[-1], masks), size)
        for frame in range(shown):
            image.seek(frame + 1)
            want_delay = stops[frame][1] if frame + 1 < shown else 0
            if image.info.get("duration") != want_delay:
                failures.add("%s: frame %d shows %r ms, expected %d" %
                             (label, frame + 1, image.info.get("duration"), want_delay))
            compare(failures, "%s, frame %d" % (label, frame + 1), image,
                    drawn(grids[frame], masks), size)


def check_readme_image(failures, bin_dir):
    """The README's picture is the image that --png makes of examples/menu.src now."""
    status, image, err = run_vorn(bin_dir, "--png", "-", "menu.src",
                                  cwd=os.path.join(TOP, "examples"))
    # Pixels, not bytes: another zlib may compress the same pixels otherwise.
    made = open_png(failures, "the README's image", image) if status == 0 else None
    committed = Image.open(os.path.join(TOP, "docs", "menu.png")).convert("RGB")
    if made is None or err or made.size != committed.size or \
            made.convert("RGB").tobytes() != committed.tobytes():
        failures.add("docs/menu.png differs from the image vorn view --png makes of "
                     "examples/menu.src now; make it again (see the README)")


def sauce_record(title, author):
    record = b"SAUCE00" + title.ljust(35, b" ") + author.ljust(20, b" ") + b" " * 20
    record += b"20270102" + (0).to_bytes(4, "little") + bytes([1, 1]) + (40).to_bytes(2, "little")
    record += bytes(6) + bytes([0, 0]) + bytes(22)
    assert len(record) == 128
    return b"\x1a" + record


def check_text_and_bytes(failures, bin_dir, scratch):
    """SAUCE title and author as UTF-8 text chunks, the same bytes every run and on
    standard output, and a small file for a screen of art (--cols sauce: its width)."""
    path = os.path.join(scratch, "signed.ans")
    with open(path, "wb") as out:
        out.write(b"\x1b[1;31mCaf\x82 \xb0\xb1\xb2\r\n" + sauce_record(b"Caf\x82 \xb0", b"Someone"))
    first, second = os.path.join(scratch, "signed-1.png"), os.path.join(scratch, "signed-2.png")
    for out_png in (first, second):
        status, _, err = run_vorn(bin_dir, "--cols", "sauce", "--png", out_png, path)
        if status != 0 or err:
            failures.add("signed.ans: vorn view ended with %d: %s" % (status, err))
            return
    status, stdout, err = run_vorn(bin_dir, "--cols", "sauce", "--png", "-", path)
    with open(first, "rb") as a, open(second, "rb") as b:
        one, two = a.read(), b.read()
    if one != two or status != 0 or stdout != one:
        failures.add("signed.ans: two runs and standard output give different bytes")
    image = open_png(failures, "signed.ans", one)
    if image is None:
        return
    want = {"Title": "Caf\u00e9 \u2591", "Author": "Someone"}
    texts = {key: image.text.get(key) for key in want}
    if texts != want:
        failures.add("signed.ans: text chunks %r, expected %r" % (image.text, want))
    if image.size != (320, 400):
        failures.add("signed.ans: %dx%d, expected the SAUCE width of 40 columns" % image.size)


def check_tall_canvas(failures, bin_dir, scratch, masks):
    """A canvas of 255 columns and 6000 rows: 2040x96000 pixels, more than PIL opens by
    default. Rows at the top, the middle and the bottom are compared."""
    path = os.path.join(scratch, "tall.ans")
    with open(path, "wb") as out:
        # Bands of shades and blocks with the row's number, as tall art has.
        for row in range(6000):
            shades = bytes([0xB0 + row % 3, 0xDB, 0xDC, 0xDF]) * 60
            out.write(b"\x1b[%d;%d;%dm" % (row % 2, 31 + row % 7, 40 + row // 7 % 8) +
                      shades + b"%8d   " % row + b"\r\n")
    out_png = os.path.join(scratch, "tall.png")
    status, _, err = run_vorn(bin_dir, "--png", out_png, "--cols", "255", "--rows", "0", path)
    if status != 0 or err:
        failures.add("tall canvas: vorn view ended with %d: %s" % (status, err))
        return
    grid = cells_of(bin_dir, failures, "tall canvas", "--cols", "255", "--rows", "0", path)
    if grid is None:
        return
    limit = Image.MAX_IMAGE_PIXELS
    Image.MAX_IMAGE_PIXELS = 2040 * 96016
    try:
        image = Image.open(out_png)
        if image.size != (2040, HEIGHT * len(grid.rows)):
            failures.add("tall canvas: %dx%d, expected 2040x%d" %
                         (*image.size, HEIGHT * len(grid.rows)))
            return
        for row in (0, 2999, len(grid.rows) - 1):
            band = image.crop((0, row * HEIGHT, 2040, (row + 1) * HEIGHT))
            one = pages.Grid([grid.rows[row]])
            compare(failures, "tall canvas row %d" % row, band, drawn(one, masks), (2040, 16))
    finally:
        Image.MAX_IMAGE_PIXELS = limit
    print("checked a canvas of %d rows: %dx%d pixels" % (len(grid.rows), *image.size))


def check_failures(failures, bin_dir, scratch):
    """Outputs that cannot be written, and --png with options it does not take."""
    path = os.path.join(scratch, "small.ans")
    with open(path, "wb") as out:
        out.write(b"\x1b[1;32mhello\r\n")
    folder = os.path.join(scratch, "a folder")
    os.mkdir(folder)
    kept = os.path.join(scratch, "kept.png")
    cases = [
        ("a missing folder", ["--png", os.path.join(scratch, "none", "x.png"), path], 1,
         "none/x.png: cannot create: No such file or directory"),
        ("a folder", ["--png", folder, path], 1, "a folder: is a directory"),
        ("the input file", ["--png", path, path], 1, "is the input file"),
        ("--png and --html", ["--png", kept, "--html", "x.html", path], 2, "give only one of"),
        ("--png and --text", ["--text", "--png", kept, path], 2, "give only one of"),
        ("--png and --font", ["--png", kept, "--font", "x.ttf", path], 2, "--font shapes"),
        ("--cell-width without --png", ["--cell-width", "9", "--text", path], 2,
         "--cell-width shapes the image of --png"),
        ("--cell-width 10", ["--png", kept, "--cell-width", "10", path], 2,
         "--cell-width takes 8 or 9"),
        ("--png and --baud", ["--png", kept, "--baud", "2400", path], 2, "terminal view"),
    ]
    with open(kept, "wb") as out:
        out.write(b"old image")
    with open(path, "rb") as source:
        input_bytes = source.read()
    for label, words, want_status, want_err in cases:
        status, out, err = run_vorn(bin_dir, *words)
        if status != want_status or want_err not in err or out:
            failures.add("%s: ended with %d, %r; expected %d and %r" %
                         (label, status, err, want_status, want_err))
    with open(kept, "rb") as source:
        if source.read() != b"old image":
            failures.add("a refused run changed the file named by --png")
    with open(path, "rb") as source:
        if source.read() != input_bytes:
            failures.add("--png onto the input file changed it")
    # Standard output on a terminal: the image is not written to it.
    result = subprocess.run(["script", "-qec", " ".join(
        ["'%s'" % os.path.join(bin_dir, "vorn"), "view", "--png", "-", "'%s'" % path]),
        "/dev/null"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 2 or b"is a terminal" not in result.stdout:
        failures.add("--png - on a terminal: ended with %d: %r" %
                     (result.returncode, result.stdout[-300:]))
    # A full disk keeps the file that was there, and leaves no temporary file.
    full = os.path.join(scratch, "full")
    os.mkdir(full)
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
        stderr=subprocess.DEVNULL).returncode == 0
    if not mounted:
        print("full disk: skipped (needs root and tmpfs mounts)")
        return
    try:
        target = os.path.join(full, "art.png")
        with open(target, "wb") as out:
            out.write(b"old image")
        noisy = os.path.join(scratch, "noisy.ans")
        with open(noisy, "wb") as out:
            for row in range(200):
                out.write(b"".join(b"\x1b[%d;%dm%c" % (row % 2, 30 + (row * column) % 8,
                                                      0x21 + (row * 7 + column * 13) % 200)
                                   for column in range(255)) + b"\r\n")
        status, _, err = run_vorn(bin_dir, "--png", target, "--cols", "255", "--rows", "0",
                                  noisy)
        with open(target, "rb") as source:
            old = source.read()
        left = sorted(os.listdir(full))
        if status != 1 or "No space left on device" not in err or old != b"old image" or \
                left != ["art.png"]:
            failures.add("full disk: ended with %d, %r; the file holds %r, the folder %r" %
                         (status, err, old[:20], left))
    finally:
        subprocess.run(["umount", full])


# Files of the page suite: iCE colours, blink, control glyphs, cursor moves, a tall canvas.
CORPUS_FILES = [
    ("MMENU.ANS", []),
    ("bs-ansilove.ans", ["--ice"]),
    ("cl!-al05.ans", []),
    ("test.ans", []),
    ("ga-main.ans", []),
    ("us-path.ans", ["--rows", "0"]),
]


def main():
    global SCRATCH
    bin_dir = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) > 2 else ""
    failures = pages.Failures()
    if not os.path.isfile(pages.VGA_FONT):
        failures.add("the VGA font %s is not there (Debian's fonts-pc)" % pages.VGA_FONT)
        return 1
    masks = pages.font_masks(pages.VGA_FONT)
    with tempfile.TemporaryDirectory(prefix="vorn-png-") as scratch:
        SCRATCH = scratch
        check_glyphs_and_colours(failures, bin_dir, masks)
        check_nine_pixel_cells(failures, bin_dir, scratch, masks)
        check_frames(failures, bin_dir, scratch, masks)
        check_text_and_bytes(failures, bin_dir, scratch)
        check_readme_image(failures, bin_dir)
        check_failures(failures, bin_dir, scratch)
        check_tall_canvas(failures, bin_dir, scratch, masks)
        checker = pages.PageChecker(scratch, failures)
        examples = os.path.join(TOP, "examples")
        check_against_page(failures, checker, bin_dir, scratch, "examples/menu.src",
                           "menu.src", [], cwd=examples)
        check_against_page(failures, checker, bin_dir, scratch, "examples/welcome.ans, "
                           "--caller wide", "welcome.ans", ["--caller", "wide"], cwd=examples)
        check_true_colours(failures, checker, bin_dir, scratch)
        with_corpus = os.path.isdir(corpus)
        if with_corpus:
            for name, options in CORPUS_FILES:
                check_against_page(failures, checker, bin_dir, scratch,
                                   " ".join([name] + options), os.path.join(corpus, name),
                                   options)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    if not with_corpus:
        print("All image checks passed; the corpus files were skipped: no corpus at " + corpus)
        return 77
    print("All image checks passed.")
    return 0


SCRATCH = tempfile.gettempdir()

if __name__ == "__main__":
    sys.exit(main())
