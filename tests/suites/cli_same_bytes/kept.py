"""What vorn compile and vorn decompile must write, worked out from the classic
programs' output: vorn keeps a bare CR as a byte of its line, writes a last line
without a line end without one, and (decompile) keeps a ^F or ^K whose letter has no
keyword, which the classic decompiler drops. Everything else is the classic bytes.

    kept.py hide FOLDER OUT NAME...
        copies each file NAME of FOLDER to OUT with every bare CR before its Ctrl-Z
        replaced by a byte that none of them holds (or that the file does not hold),
        written to OUT/NAME.stand-in: run on
        those copies, the classic programs end lines only where vorn does, and every
        other byte is read as a CR is (a plain byte, in a sequence or a token alike)
    kept.py expect compile|decompile ORIGINAL CLASSIC STAND_IN
        prints what vorn writes for ORIGINAL, given CLASSIC, the classic program's
        output for ORIGINAL's copy
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "round_trip"))
import predict  # noqa: E402  (the decompiler's rules, restated)

CR_LF = b"\r\n"
CTRL_Z = b"\x1a"


def text_and_tail(data):
    end = data.find(CTRL_Z)
    return (data, b"") if end < 0 else (data[:end], data[end:])


def hide_bare_crs(data, stand_in):
    text, tail = text_and_tail(data)
    out = bytearray()
    for i, byte in enumerate(text):
        bare = byte == 13 and text[i + 1:i + 2] != b"\n"
        out += stand_in if bare else bytes([byte])
    return bytes(out) + tail


def hide(folder, out, names):
    contents = {name: open(os.path.join(folder, name), "rb").read() for name in names}
    used = set()
    for data in contents.values():
        used.update(data)
    # Bytes that are plain text to both programs, as a bare CR is to vorn: no code, and
    # outside 0x20-0x7E, so that they end an escape sequence's extent as a CR does.
    candidates = list(range(128, 256)) + [0, 8, 9, 0x7F] + list(range(0x0E, 0x17)) + \
        [0x19] + list(range(0x1C, 0x20))
    # One for the whole folder, so that an include file hides its CRs as the file that
    # names it does; else one for each file (a folder of display files has no includes).
    shared = [b for b in candidates if b not in used]
    for name, data in contents.items():
        free = shared or [b for b in candidates if b not in set(data)]
        if not free:
            sys.exit("kept.py: %s holds every byte that could stand in for CR" % name)
        stand_in = bytes([free[0]])
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(hide_bare_crs(data, stand_in))
        with open(path + ".stand-in", "wb") as f:
            f.write(stand_in)


def expect(kind, original, classic, stand_in):
    text, _ = text_and_tail(original)
    classic_text, tail = text_and_tail(classic)
    lines = predict.split_cr_lf_lines(text)
    # The classic programs wrote every line with CR LF.
    written = classic_text.split(CR_LF)
    if written[-1] != b"":
        sys.exit("kept.py: the classic output's last line has no CR LF")
    written = [line.replace(stand_in, b"\r") for line in written[:-1]]
    if kind == "decompile":
        if len(written) != len(lines):
            sys.exit("kept.py: %d classic lines for %d lines" % (len(written), len(lines)))
        for index, (content, _) in enumerate(lines):
            classes = set()
            classic_line = b"".join(p[1] for p in predict.decode_line(content, classes))
            if "lost code" not in classes:
                continue
            # The restated rules must give the classic line before they give vorn's.
            if classic_line != written[index]:
                sys.exit("kept.py: the restated rules differ from the classic line %d"
                         % (index + 1))
            written[index] = b"".join(
                p[1] for p in predict.decode_line(content, set(), keep_codes=True))
    out = CR_LF.join(written)
    if written and (not lines or lines[-1][1] == CR_LF):
        out += CR_LF
    return out + tail


def main(argv):
    if len(argv) >= 4 and argv[1] == "hide":
        hide(argv[2], argv[3], argv[4:])
        return 0
    if len(argv) == 6 and argv[1] == "expect" and argv[2] in ("compile", "decompile"):
        read = lambda path: open(path, "rb").read()
        sys.stdout.buffer.write(expect(argv[2], read(argv[3]), read(argv[4]), read(argv[5])))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
