"""The browser suite of the HTML pages.

  check.py BIN_DIR [CORPUS_DIR]

The hand-made pages (every glyph, every attribute with and without blink and with iCE
colours, numbered frames) and the pages of `vorn view` for the bundled examples and a
file of stops always run; the pages of corpus files run when the corpus is there.
Exits 0 when every check passed, 1 when one failed, 77 when all passed but the corpus
was missing.
"""

import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

import pages


def driver_page(bin_dir, scratch, name, grids, *options):
    page = os.path.join(scratch, name + ".html")
    text = "".join(grid.driver_input() for grid in grids)
    with open(page, "wb") as out:
        subprocess.run([os.path.join(bin_dir, "html_page_driver"), *options],
                       input=text.encode(), stdout=out, check=True)
    return page


def all_glyphs_grid():
    return pages.Grid([[(row * 16 + column, 0x0F) for column in range(16)]
                       for row in range(16)])


def all_attributes_grid():
    # Glyphs with both lit and unlit pixels, so each colour shows.
    glyphs = [0xB1, ord("A"), 0xDC, 0x02]
    return pages.Grid([[(glyphs[(row + column) % 4], row * 16 + column)
                        for column in range(16)] for row in range(16)])


def check_hand_made(checker, bin_dir, scratch, font):
    failures = checker.failures
    grid = all_glyphs_grid()
    page = driver_page(bin_dir, scratch, "glyphs", [grid], "--font", font)
    if not checker.learn_glyphs(page, grid, font):
        return

    # Blink is a 457 ms cycle, lit for its first half: the page's animations are held
    # at 100 and at 330 ms, well inside each half.
    grid = all_attributes_grid()
    page = driver_page(bin_dir, scratch, "blink", [grid], "--font", font)
    dom, good = checker.load("blink", page, [grid])
    if good:
        for at_ms, lit in ((100, True), (330, False)):
            image = checker.shoot(page, dom, at_ms)
            pages.check_cells("blink at %d ms" % at_ms, image, dom, [grid], checker.masks,
                              failures, lit=lit)
    for name, options, ice in (("no-blink", ["--no-blink"], False), ("ice", ["--ice"], True)):
        page = driver_page(bin_dir, scratch, name, [grid], "--font", font, *options)
        dom, good = checker.load(name, page, [grid])
        if good:
            # Held in the unlit half: a cell that still blinks shows as unlit.
            image = checker.shoot(page, dom, 330)
            pages.check_cells(name, image, dom, [grid], checker.masks, failures, ice=ice)

    # Frames of different sizes, numbered with their captions, and the note of a cap.
    frames = [
        pages.Grid([[(ord(c), 0x1E) for c in "first  "], [(0xDB, 0x0C)] * 7], "[PAUSE] at line 2"),
        pages.Grid([[(ord(c), 0x4F) for c in "<&>"]] * 3, "more prompt after line 24"),
        pages.Grid([[(0xB0 + i, 0x70 + i) for i in range(9)]], "end of the file"),
    ]
    page = driver_page(bin_dir, scratch, "frames", frames, "--font", font, "--left-out", "7")
    dom, good = checker.load("frames", page, frames)
    want = ["%d. %s" % (number, grid.caption) for number, grid in enumerate(frames, 1)]
    if dom.headings != want:
        failures.add("frames: captions %r, expected %r" % (dom.headings, want))
    if len(dom.notes) != 1 or "7 more frames" not in dom.notes[0]:
        failures.add("frames: no note of the 7 frames left out: %r" % dom.notes)
    if good:
        pages.check_cells("frames", checker.shoot(page, dom), dom, frames, checker.masks,
                          failures)


# A few corpus files of different kinds: iCE colours, blink, control glyphs, cursor
# moves, a tall canvas.
CORPUS_FILES = [
    ("MMENU.ANS", []),
    ("bs-ansilove.ans", ["--ice"]),
    ("cl!-al05.ans", []),
    ("test.ans", []),
    ("ga-main.ans", []),
    ("us-path.ans", ["--rows", "0"]),
]


def run_vorn(bin_dir, *words, cwd=None):
    result = subprocess.run([os.path.join(bin_dir, "vorn"), "view", *words], cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def sauce_title(path):
    """The title of the file's SAUCE record, read here from the record's bytes."""
    with open(path, "rb") as source:
        data = source.read()
    if len(data) < 128 or data[-128:-121] != b"SAUCE00":
        return ""
    return data[-121:-86].decode("cp437").rstrip(" \0")


def check_vorn_page(checker, bin_dir, scratch, label, path, options, title=None, cwd=None):
    """The page of a display file against the screen model's cells for it."""
    failures = checker.failures
    status, cells, err = run_vorn(bin_dir, "--cells", *options, path, cwd=cwd)
    if status != 0:
        failures.add("%s: vorn view --cells ended with %d: %s" % (label, status, err))
        return
    grid = pages.parse_cells(cells.decode("utf-8"))
    page = os.path.join(scratch, label.replace("/", "_") + ".html")
    status, out, err = run_vorn(bin_dir, "--html", page, *options, path, cwd=cwd)
    if status != 0 or err:
        failures.add("%s: vorn view --html ended with %d: %s" % (label, status, err))
        if status != 0:
            return
    _, info, _ = run_vorn(bin_dir, "--info", *options, path, cwd=cwd)
    dom, good = checker.load(label, page, [grid])
    want_title = title or sauce_title(os.path.join(cwd or "", path)) or os.path.basename(path)
    if dom.title != want_title:
        failures.add("%s: page title %r, expected %r" % (label, dom.title, want_title))
    if ("vorn:info", info.decode("utf-8")) not in dom.metadata:
        failures.add("%s: the page's metadata lacks the --info text" % label)
    if not good:
        return
    ice = "--ice" in options
    blinks = not ice and any(attribute & 0x80 for row in grid.rows for _, attribute in row)
    for at_ms, lit in (((100, True), (330, False)) if blinks else ((None, True),)):
        image = checker.shoot(page, dom, at_ms)
        pages.check_cells(label if at_ms is None else "%s at %d ms" % (label, at_ms), image,
                          dom, [grid], checker.masks, failures, ice=ice, lit=lit)
    print("checked %s: %dx%d cells%s" % (label, grid.columns, len(grid.rows),
                                         ", blink lit and unlit" if blinks else ""))


def check_frames(checker, bin_dir, scratch):
    """A frame per stop: each equals the model's screen of the file cut just before
    the stop's byte, and a cap leaves the rest out with a note."""
    failures = checker.failures
    lines = [b"\x1b[1;33mone", b"two\x01", b"\x1b[44mthree\x17", b"four\x0c",
             b"five\x1b[5;31m blink", b"six"]
    data = b"\r\n".join(lines) + b"\r\n"
    path = os.path.join(scratch, "stops.ans")
    with open(path, "wb") as out:
        out.write(data)
    stops = [(data.index(b"\x01"), "[PAUSE] at line 2"),
             (data.index(b"\x17"), "[WAIT] at line 3"),
             (data.index(b"\x0c"), "before the clear screen at line 4"),
             (len(data), "the screen at the end of the file")]
    grids = []
    for number, (end, caption) in enumerate(stops):
        prefix = os.path.join(scratch, "stops-%d.ans" % number)
        with open(prefix, "wb") as out:
            out.write(data[:end])
        _, cells, _ = run_vorn(bin_dir, "--cells", prefix)
        grid = pages.parse_cells(cells.decode("utf-8"))
        grid.caption = caption
        grids.append(grid)
    for cap, shown in ((None, grids), ("2", grids[:2])):
        page = os.path.join(scratch, "stops-%s.html" % cap)
        words = ["--html", page, "--pause", "frames", "--no-blink"]
        if cap:
            words += ["--max-frames", cap]
        status, _, err = run_vorn(bin_dir, *words, path)
        label = "frames of stops.ans" + (" capped at " + cap if cap else "")
        if status != 0 or err:
            failures.add("%s: vorn view ended with %d: %s" % (label, status, err))
            continue
        dom, good = checker.load(label, page, shown)
        want = ["%d. %s" % (n, grid.caption) for n, grid in enumerate(shown, 1)]
        if dom.headings != want:
            failures.add("%s: captions %r, expected %r" % (label, dom.headings, want))
        left_out = len(grids) - len(shown)
        if bool(dom.notes) != bool(left_out) or (
                left_out and "%d more frames" % left_out not in dom.notes[0]):
            failures.add("%s: note %r for %d frames left out" % (label, dom.notes, left_out))
        if good:
            pages.check_cells(label, checker.shoot(page, dom), dom, shown, checker.masks,
                              failures)


def block_art(seed):
    """A screen of full blocks in one colour (bright red) over runs of every length and
    background, as block art is drawn."""
    rng = random.Random(seed)
    data = b"\x1b[2J"
    cells = 0
    while cells < 80 * 25:
        run = min(rng.randint(1, 30), 80 * 25 - cells)
        data += b"\x1b[0;1;31;4%dm" % rng.randint(0, 7) + b"\xdb" * run
        cells += run
    return data


def check_seams(checker, bin_dir, scratch):
    """At the device scales of laptops and phones, a screen of full blocks in one
    colour shows that colour in every device pixel inside the screen: no seam between
    cells or rows. A font 9 pixels wide makes a page 9 pixels to the cell."""
    failures = checker.failures
    path = os.path.join(scratch, "blocks.ans")
    with open(path, "wb") as out:
        out.write(block_art(28))
    page = os.path.join(scratch, "blocks.html")
    status, _, err = run_vorn(bin_dir, "--wrap", "deferred", "--html", page, path)
    if status != 0 or err:
        failures.add("blocks: vorn view ended with %d: %s" % (status, err))
        return
    dom = checker.browser.read_dom(page)
    x, y, width, height = dom.layout["screens"][0]["box"]
    if [width, height] != [640, 400]:
        failures.add("blocks: the screen is %gx%g, expected 640x400" % (width, height))
        return
    red = tuple(pages.PALETTE[12])
    kept = os.path.join(bin_dir, "html_page_seams")
    shutil.rmtree(kept, ignore_errors=True)
    for scale in (1, 1.25, 1.5, 2, 3):
        # Only the pixels wholly inside the screen: its edges may fall inside a pixel.
        left, top = math.ceil(x * scale), math.ceil(y * scale)
        right, bottom = math.floor((x + width) * scale), math.floor((y + height) * scale)
        # A seam is in every screenshot. On a busy machine headless Chromium now and
        # then takes one before all of a large page is drawn: tiles not drawn yet are
        # black bands across the whole image, the page's margin (never black) too.
        # Such a screenshot is taken again, up to 6 in all; one drawn whole that shows
        # another colour counts, and 3 of them fail. Each screenshot that is not all
        # red inside is kept beside the programs and named in the log.
        drawn_with_seams = undrawn = 0
        for attempt in range(1, 7):
            image = checker.browser.screenshot(page, int(x + width) + 8,
                                               int(y + height) + 8, scale=scale)
            pixels = image.load()
            seams = [(px, py) for py in range(top, bottom) for px in range(left, right)
                     if pixels[px, py] != red]
            if not seams:
                break
            partly_drawn = any(pixels[1, py] == (0, 0, 0) for py in range(image.size[1]))
            os.makedirs(kept, exist_ok=True)
            shot = os.path.join(kept, "blocks-x%g-%d.png" % (scale, attempt))
            image.save(shot)
            print("blocks at device scale %g, screenshot %d: %d pixels of another colour, "
                  "the first at %r%s (kept as %s)" %
                  (scale, attempt, len(seams), seams[0],
                   ", partly drawn: taken again" if partly_drawn else "", shot))
            if partly_drawn:
                undrawn += 1
            else:
                drawn_with_seams += 1
                if drawn_with_seams == 3:
                    break
        if seams:
            failures.add("blocks at device scale %g: %d pixels of another colour inside the "
                         "screen, the first at %r (%d of the screenshots partly drawn)" %
                         (scale, len(seams), seams[0], undrawn))
    print("checked the seams of blocks.ans at device scales 1, 1.25, 1.5, 2 and 3")

    nine = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf"
    if not os.path.isfile(nine):
        failures.add("the 9-pixel VGA font %s is not there (Debian's fonts-pc)" % nine)
        return
    page = os.path.join(scratch, "blocks9.html")
    status, _, err = run_vorn(bin_dir, "--wrap", "deferred", "--font", nine, "--html", page,
                              path)
    if status != 0 or err:
        failures.add("blocks in VGA9: vorn view ended with %d: %s" % (status, err))
        return
    dom = checker.browser.read_dom(page)
    x, y, width, height = dom.layout["screens"][0]["box"]
    if [width, height] != [720, 400]:
        failures.add("blocks in VGA9: the screen is %gx%g, expected 720x400 (80 cells of 9 "
                     "pixels)" % (width, height))
        return
    image = checker.browser.screenshot(page, int(x + width) + 8, int(y + height) + 8)
    pixels = image.load()
    seams = sum(1 for py in range(int(y), int(y + height))
                for px in range(int(x), int(x + width)) if pixels[px, py] != red)
    if seams:
        failures.add("blocks in VGA9: %d pixels of another colour inside the screen" % seams)
    print("checked blocks.ans in the 9-pixel font: 720x400, no seam")


def check_vorn(checker, bin_dir, scratch, top, corpus):
    """The pages of `vorn view`: the bundled examples always, then corpus files. False
    when the corpus is not there."""
    examples = os.path.join(top, "examples")
    check_vorn_page(checker, bin_dir, scratch, "examples/menu.src", "menu.src", [],
                    cwd=examples)
    # welcome.ans clears its screen after its pause: the page up to the pause.
    with open(os.path.join(examples, "welcome.ans"), "rb") as source:
        welcome = source.read()
    shown = os.path.join(scratch, "welcome-to-pause.ans")
    with open(shown, "wb") as out:
        out.write(welcome[:welcome.index(b"\x01")])
    check_vorn_page(checker, bin_dir, scratch, "examples/welcome.ans to its pause, --caller "
                    "wide", shown, ["--caller", "wide"])
    check_frames(checker, bin_dir, scratch)
    check_seams(checker, bin_dir, scratch)
    # A file of bare LF line ends: the page's metadata holds the --info text, note and all.
    lf_lines = os.path.join(scratch, "lf-lines.ans")
    with open(lf_lines, "wb") as out:
        out.write(b"one\ntwo\nthree\n")
    _, info, _ = run_vorn(bin_dir, "--info", lf_lines)
    if b"Note: every line ends with a bare LF" not in info:
        checker.failures.add("lf-lines.ans: --info has no note of the bare LF line ends")
    check_vorn_page(checker, bin_dir, scratch, "lf-lines.ans", lf_lines, [])
    if not os.path.isdir(corpus):
        return False
    for name, options in CORPUS_FILES:
        check_vorn_page(checker, bin_dir, scratch, " ".join([name] + options),
                        os.path.join(corpus, name), options)
    return True


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) > 2 else ""
    top = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    failures = pages.Failures()
    if not os.path.isfile(pages.VGA_FONT):
        failures.add("the VGA font %s is not there (Debian's fonts-pc)" % pages.VGA_FONT)
        return 1
    with tempfile.TemporaryDirectory(prefix="vorn-html-") as scratch:
        checker = pages.PageChecker(scratch, failures)
        check_hand_made(checker, bin_dir, scratch, pages.VGA_FONT)
        with_corpus = checker.masks is not None and check_vorn(checker, bin_dir, scratch,
                                                               top, corpus)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    if not with_corpus and checker.masks is not None:
        print("All page checks passed; the corpus pages were skipped: no corpus at " + corpus)
        return 77
    print("All page checks passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
