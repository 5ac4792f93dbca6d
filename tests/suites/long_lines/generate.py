#!/usr/bin/env python3
"""The inputs of the long-lines suite, written into one folder.

  generate.py DIR

Writes DIR/runs, one run a line: PROGRAM INPUT OUTPUT [SWITCH], and the inputs it
names; for some runs also OUTPUT.expected, the output worked out here. The same
arguments always give the same bytes.
"""

import os
import sys

MIB = 1 << 20
READER_BUFFER = 256 * 1024
WRITER_BUFFER = 512 * 1024
CR_LF = b"\r\n"
ESC = b"\x1b"


def repeat_to(piece, size):
    """`piece` repeated and cut to exactly `size` bytes."""
    return (piece * (size // len(piece) + 1))[:size]


def plain_bytes(size):
    # Every byte that is no code and no line end, high bytes and bare LFs included.
    alphabet = bytes(b for b in range(256) if b not in (1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 23,
                                                          24, 26, 27, ord("["), ord("]")))
    return repeat_to(alphabet, size)


# Compiled codes of every kind, with the plain byte between some of them.
COMPILED_CODES = (b"\x01\x02\x06A\x0bZ" + ESC + b"[1;31m" + ESC + b"[10;20H" + ESC +
                  b"[2J" + ESC + b"[s" + ESC + b"[?25l" + b"x" + ESC + b"[0;1;33;44m\x0b" +
                  b"2\x17\x18")
SOURCE_CODES = b"abcd[PAUSE][USERNAME][GOTOXY(10,20)][Hello]]x[CURFAREA][UP(3)]"
SOURCE_COLOURS = b"[HIGH][RED]x[BLUEBK][BLINK][NORMAL]y[HIGH][CYAN]"


def main():
    out_dir = sys.argv[1]
    runs = []

    def write(name, data):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)

    def run(program, name, *switches, expected=None):
        output = name + (".src" if program == "vorndec" else ".ans") + ".out"
        runs.append(" ".join((program, name, output) + switches))
        if expected is not None:
            write(output + ".expected", expected)

    for mib in (1, 4, 16):
        size = mib * MIB
        plain = plain_bytes(size)
        write(f"plain-{mib}m.ans", plain + CR_LF)
        run("vorndec", f"plain-{mib}m.ans")
        write(f"codes-{mib}m.ans", repeat_to(COMPILED_CODES, size) + CR_LF)
        run("vorndec", f"codes-{mib}m.ans")
        write(f"plain-{mib}m.src", plain + CR_LF)
        run("vorncom", f"plain-{mib}m.src", "/o", expected=plain + CR_LF)
        write(f"pause-{mib}m.src", b"abcd[PAUSE]" * (size // 11) + CR_LF)
        run("vorncom", f"pause-{mib}m.src", "/o", expected=b"abcd\x01" * (size // 11) + CR_LF)
        write(f"codes-{mib}m.src", repeat_to(SOURCE_CODES, size) + CR_LF)
        run("vorncom", f"codes-{mib}m.src", "/a", "/o")
        write(f"colours-{mib}m.src", repeat_to(SOURCE_COLOURS, size) + CR_LF)
        run("vorncom", f"colours-{mib}m.src", "/a", "/o")
        # Two long include lines, joined into the main line around them.
        half = repeat_to(SOURCE_COLOURS + SOURCE_CODES, size // 2)
        write(f"include-{mib}m.inc", half + CR_LF + half)
        write(f"include-{mib}m.src", b"<[INCLUDE include-%dm.inc]>" % mib + CR_LF + b"end")
        run("vorncom", f"include-{mib}m.src", "/a", "/o")

    # Many short lines, empty ones among them.
    short = b"".join(repeat_to(b"ab\x01[PAUSE]" + ESC + b"[31m", n % 12) + CR_LF
                     for n in range(300000))
    write("short.ans", short)
    run("vorndec", "short.ans")
    write("short.src", short)
    run("vorncom", "short.src", "/a", "/o")

    # A line whose line end falls just before, on and just after the ends of the reader's
    # buffer (in the input) and of the writer's (in the output), then a short line.
    for boundary in (READER_BUFFER, WRITER_BUFFER, 2 * WRITER_BUFFER):
        for offset in (-2, -1, 0, 1):
            end = boundary + offset
            name = f"edge-{boundary}{offset:+d}"
            # Plain text compiles to itself: the same line ends in the output.
            line = plain_bytes(end)
            write(name + ".src", line + CR_LF + b"next" + CR_LF)
            run("vorncom", name + ".src", "/o", expected=line + CR_LF + b"next" + CR_LF)
            # Each ^A decodes to the 7 bytes of [PAUSE]: a few plain bytes first put the
            # decoded line's end there.
            codes, plain = divmod(end, 7)
            write(name + ".ans", b"p" * plain + b"\x01" * codes + CR_LF + b"next" + CR_LF)
            run("vorndec", name + ".ans",
                expected=b"p" * plain + b"[PAUSE]" * codes + CR_LF + b"next" + CR_LF)
            # The same place in the input.
            write(name + "-in.ans", b"\x01" * end + CR_LF + b"next")
            run("vorndec", name + "-in.ans")

    write("runs", ("\n".join(runs) + "\n").encode())


if __name__ == "__main__":
    main()
