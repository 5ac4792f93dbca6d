"""The browser suite of the HTML pages.

  check.py BIN_DIR [CORPUS_DIR]

The hand-made pages (every glyph, every attribute with and without blink and with iCE
colours, numbered frames) always run. Exits 0 when every check passed, 1 otherwise.
"""

import os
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


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    failures = pages.Failures()
    with tempfile.TemporaryDirectory(prefix="vorn-html-") as scratch:
        checker = pages.PageChecker(scratch, failures)
        check_hand_made(checker, bin_dir, scratch, pages.VGA_FONT)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("All page checks passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
