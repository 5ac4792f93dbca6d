"""Writes a source file of plain text and keywords, and the source form that vorndec
must give back for its compiled form (with ANSI codes): the same text, the keywords in
upper case.

    generate.py SEED LINES SOURCE EXPECTED [vorn]

The lines avoid what the rules change on the way, so that nothing needs normalising:
- No bracket and no control byte in the text, and no INCLUDE.
- Arguments are digits only, at most three; GOTOXY always has both (without them it
  compiles to ESC[;H, which reads back as no keyword). UP, DOWN, RIGHT and LEFT may
  have none (ESC[A reads back as [UP]).
- No "m" in the text: the colour merge takes an "m" that stands one or two bytes behind
  a short sequence for the end of one ([HOME]m[RED] compiles to ESC[H;31m, and
  [RESET][UP]xm to ESC[0;Axm). Text between keywords is at least 3 characters.
- One line in ten is long (40 to 80 pieces, often past 255 characters): the decompiler
  keeps every line whole, however long.

With "vorn", the file is for vorn compile -a and vorn decompile, which keep line ends
and unknown codes: the text also holds bare CRs, ^F and ^K with a byte that has no
keyword (a digit past 2, a sign, ESC, another ^F), ^F or ^K last on a line, and the
last line ends without CR LF for odd seeds.
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir))
import vocabulary  # noqa: E402  (the keyword table's generated copy)

# Every keyword with a code, in id order.
CODE_KEYWORDS = [row["name"] for row in vocabulary.ROWS if row["kind"] != "directive"]
assert len(CODE_KEYWORDS) == 98

TEXT_BYTES = bytes(b for b in range(32, 127) if b not in b"[]m") + bytes(range(176, 224))


def random_case(rng, name):
    return "".join(c.lower() if rng.random() < 0.5 else c for c in name)


def digits(rng, low):
    return "".join(rng.choice("0123456789") for _ in range(rng.randint(low, 3)))


def keyword(rng, name):
    """The keyword as written in the source, and as it must come back."""
    written = random_case(rng, name)
    row = vocabulary.BY_NAME[name]
    # A screen sequence's numbers stand in its code as \x01 and \x02.
    code = row["code"] if row["kind"] == "screen" else ""
    if "\x01" in code and "\x02" not in code:
        n = digits(rng, 0)
        if n:
            return "[%s(%s)]" % (written, n), "[%s(%s)]" % (name, n)
    elif "\x02" in code:
        a, b = digits(rng, 1), digits(rng, 1)
        return "[%s(%s,%s)]" % (written, a, b), "[%s(%s,%s)]" % (name, a, b)
    return "[%s]" % written, "[%s]" % name


# Bytes that vorn keeps as they are: a bare CR, and codes of the host without a keyword.
KEPT_BYTES = [b"\r", b"\x06" b"9", b"\x0b!", b"\x06@", b"\x06\x1b", b"\x06\x06", b"\x0b\x0b",
              b"\x06\r"]


def main():
    seed, count, source_name, expected_name = sys.argv[1:5]
    vorn = sys.argv[5:6] == ["vorn"]
    rng = random.Random(int(seed))
    # Every keyword at least once, then at random.
    pending = list(CODE_KEYWORDS)
    rng.shuffle(pending)
    source, expected = [], []
    for _ in range(int(count)):
        line_in, line_out = b"", b""
        # Two texts never meet: they would be one text.
        text_before = rng.random() < 0.5
        pieces = rng.randint(0, 8) if rng.random() < 0.9 else rng.randint(40, 80)
        for _ in range(pieces):
            if text_before or rng.random() < 0.5:
                name = pending.pop() if pending else rng.choice(CODE_KEYWORDS)
                written, back = keyword(rng, name)
                line_in += written.encode()
                line_out += back.encode()
                text_before = False
            else:
                text = bytes(rng.choice(TEXT_BYTES) for _ in range(rng.randint(3, 12)))
                if vorn and rng.random() < 0.3:
                    kept = rng.choice(KEPT_BYTES)
                    at = rng.randint(0, len(text))
                    text = text[:at] + kept + text[at:]
                line_in += text
                line_out += text
                text_before = True
        if vorn and rng.random() < 0.1:
            # A ^F or ^K that ends its line.
            line_in += b"\x06"
            line_out += b"\x06"
        source.append(line_in)
        expected.append(line_out)
    assert not pending, "too few lines for every keyword"
    last_end = b"" if vorn and int(seed) % 2 == 1 else b"\r\n"
    with open(source_name, "wb") as f:
        f.write(b"\r\n".join(source) + last_end)
    with open(expected_name, "wb") as f:
        f.write(b"\r\n".join(expected) + last_end)


main()
