"""What the round trip of a display file must give, restated from the rules on their own:
the source that vorndec writes for it, and what vorncom /a compiles that source back to.

    predict.py [--vorn] NAME ORIGINAL SOURCE COMPILED

compares SOURCE (vorndec's output) and COMPILED (vorncom /a on it) with the prediction,
byte for byte, and prints one line for the file: whether it came back unchanged, else
how many lines changed for each class the rules list. Exits 1 on any other difference.

The compiled file comes back exactly, except in these classes:
  colour list     a colour list of 3 or 4 numbers: the keywords compile one sequence
                  each, and the merge joins pairs only (same screen)
  leading zero    a colour number written with leading zeros (same screen)
  lower case      a lower-case letter after ^F or ^K: compiled in upper case
  merge           touching colour sequences that the merge joins (same screen)
  lost code       ^F or ^K with a byte that has no row, or last on its line: dropped
  plain keyword   plain text of the file that reads as a keyword ("[RED]" in the art)
  line end        a line ended by a bare CR, or a last line without a line end: every
                  line is written with CR LF

With --vorn, SOURCE and COMPILED are vorn decompile's and vorn compile -a's: lines end
only at CR LF, a last line without one is written without one, and unknown codes are
kept as raw bytes, so that "lost code" and "line end" do not occur.
"""
import os
import re
import sys

ESC = 0x1B
CTRL_F, CTRL_K, CTRL_Z = 6, 11, 26

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir))
import vocabulary  # noqa: E402  (the keyword table's generated copy)

# The codes by byte, and the screen sequences by their shape, from the vocabulary.
SINGLE, AFTER = {}, {CTRL_F: {}, CTRL_K: {}}
LETTER_FORMS, MOVES, TWO_NUMBER_FORMS, FIXED = {}, {}, {}, {}
for _row in vocabulary.ROWS:
    _code = _row["code"].encode("latin-1")
    if _row["kind"] == "control":
        if len(_code) == 1:
            SINGLE[_code[0]] = _row["name"]
        else:
            AFTER[_code[0]][_code[1]] = _row["name"]
    elif _row["kind"] == "screen" and _row["sgr"] is None:
        _parameters, _final = _code[1:-1], _code[-1]
        if _parameters == b"":
            LETTER_FORMS[_final] = _row["name"]
        elif _parameters == b"\x01":
            MOVES[_final] = LETTER_FORMS[_final] = _row["name"]
        elif _parameters == b"\x01;\x02":
            TWO_NUMBER_FORMS[_final] = _row["name"]
        else:
            FIXED[(_parameters, _final)] = _row["name"]
COLOUR_OF_VALUE = {value: name for name, value in vocabulary.SGR.items()}
NAMES = set(vocabulary.NAMES)


def code_of(name, a=b"", b=b""):
    """The compiled form of a keyword, with ANSI output."""
    return vocabulary.code_bytes(name, a, b)


def csi_end(line, i):
    """(end, parameters, intermediates, final) of the CSI at line[i] == ESC, "[" next."""
    k = i + 2
    while k < len(line) and 0x30 <= line[k] <= 0x3F:
        k += 1
    p = k
    while k < len(line) and 0x20 <= line[k] <= 0x2F:
        k += 1
    q = k
    final = line[k] if k < len(line) and 0x40 <= line[k] <= 0x7E else None
    return (k + 1 if final is not None else k), line[i + 2:p], line[p:q], final


def foreign_end(line, i):
    """The end of the foreign escape sequence at line[i] == ESC (not a CSI)."""
    b = line[i + 1] if i + 1 < len(line) else None
    if b is None or not 0x20 <= b <= 0x7E:
        return i + 1
    if 0x20 <= b <= 0x2F:
        k = i + 2
        while k < len(line) and 0x20 <= line[k] <= 0x2F:
            k += 1
        return k + 1 if k < len(line) and 0x30 <= line[k] <= 0x7E else k
    if b in b"]PX^_":
        for k in range(i + 2, len(line)):
            if line[k] == 0x07:
                return k + 1
            if line[k] == ESC and line[k + 1:k + 2] == b"\\":
                return k + 2
        return len(line)
    return i + 2


NUMBERS = re.compile(rb"[0-9]{1,3}(;[0-9]{1,3})*\Z")


def recognised(parameters, final):
    """The keywords (name, number texts) of a CSI without intermediates, or None."""
    if parameters == b"":
        return [(LETTER_FORMS[final], ())] if final in LETTER_FORMS else None
    if (parameters, final) in FIXED:
        return [(FIXED[(parameters, final)], ())]
    if not NUMBERS.match(parameters):
        return None
    numbers = parameters.split(b";")
    if final == ord("m") and len(numbers) <= 4:
        names = [COLOUR_OF_VALUE.get(int(n)) for n in numbers]
        return None if None in names else [(name, ()) for name in names]
    if final in MOVES and len(numbers) == 1:
        return [(MOVES[final], tuple(numbers))]
    if final in TWO_NUMBER_FORMS and len(numbers) == 2:
        return [(TWO_NUMBER_FORMS[final], tuple(numbers))]
    return None


def keyword_text(name, numbers):
    if not numbers or numbers == (b"",):
        return b"[" + name.encode() + b"]"
    return b"[" + name.encode() + b"(" + b",".join(numbers) + b")]"


def decode_line(line, classes, keep_codes=False):
    """The source pieces of a compiled line: ("keyword", text, code) or ("raw", bytes).
    With keep_codes (vorn), a ^F or ^K without a row, or last on the line, is raw."""
    pieces = []
    i = 0
    while i < len(line):
        c = line[i]
        if c in (CTRL_F, CTRL_K):
            if i + 1 >= len(line):
                if keep_codes:
                    pieces.append(("raw", line[i:]))
                else:
                    classes.add("lost code")
                i += 1
                continue
            letter = line[i + 1]
            upper = letter - 32 if 0x61 <= letter <= 0x7A else letter
            if upper in AFTER[c]:
                name = AFTER[c][upper]
                if upper != letter:
                    classes.add("lower case")
                pieces.append(("keyword", keyword_text(name, ()), code_of(name)))
            elif keep_codes:
                pieces.append(("raw", line[i:i + 2]))
            else:
                classes.add("lost code")
            i += 2
        elif c in SINGLE:
            pieces.append(("keyword", keyword_text(SINGLE[c], ()), bytes([c])))
            i += 1
        elif c == ESC:
            if line[i + 1:i + 2] == b"[":
                end, parameters, intermediates, final = csi_end(line, i)
                found = None
                if final is not None and not intermediates:
                    found = recognised(parameters, final)
                if found is not None:
                    if final == ord("m") and len(found) > 2:
                        classes.add("colour list")
                    if final == ord("m") and any(len(n) > 1 and n.startswith(b"0")
                                                 for n in parameters.split(b";")):
                        classes.add("leading zero")
                    for name, numbers in found:
                        pieces.append(("keyword", keyword_text(name, numbers),
                                       code_of(name, *numbers) if numbers else code_of(name)))
                    i = end
                    continue
            else:
                end = foreign_end(line, i)
            pieces.append(("raw", line[i:end]))
            i = end
        else:
            end = i + 1
            while end < len(line) and line[end] not in SINGLE and \
                    line[end] not in (CTRL_F, CTRL_K, ESC):
                end += 1
            pieces.append(("raw", line[i:end]))
            i = end
    return pieces


def split_keyword(token):
    """The compiler's reading of a token: (upper-cased name, first and second number)."""
    first = second = b""
    open_ = token.find(b"(")
    if open_ >= 0 and token.find(b")") >= 0:
        pos = open_ + 1
        digits = lambda text: bytes(c for c in text if 0x30 <= c <= 0x39)
        start = pos
        while pos < len(token) and token[pos] not in b"),":
            pos += 1
        first = digits(token[start:pos])[:3]
        if pos < len(token) and token[pos] == ord(")"):
            pos += 1
        if pos < len(token) and token[pos] == ord(","):
            pos += 1
            start = pos
            while pos < len(token) and token[pos] != ord(")"):
                pos += 1
            second = digits(token[start:pos])[:3]
            if pos < len(token) and token[pos] == ord(")"):
                pos += 1
        token = token[:open_] + token[pos:]
    if len(token) <= 8:
        name = token
    else:
        space = token.find(b" ")
        name = token[:space] if space >= 0 else b""
    return bytes(c - 32 if 0x61 <= c <= 0x7A else c for c in name), first, second


def compile_plain(run, classes):
    """A run of plain source text (no keyword text of vorndec's in it), compiled: a
    bracket pair whose token names a keyword becomes its code."""
    out = bytearray()
    pos = 0
    while pos < len(run):
        rest = run[pos:]
        close = rest.find(b"]")
        open_ = rest.rfind(b"[", 0, close) if close >= 0 else -1
        if open_ >= 0:
            name, first, second = split_keyword(rest[open_ + 1:close])
            name = name.decode("latin-1")
            if name == "INCLUDE":
                raise ValueError("an INCLUDE directive in the plain text")
            if name in NAMES:
                classes.add("plain keyword")
                out += rest[:open_]
                out += code_of(name, first, second)
            else:
                out += rest[:close + 1]
            pos += close + 1
            continue
        first_open = rest.find(b"[")
        if close >= 0 and first_open > close:
            out += rest[:first_open]
            pos += first_open
            continue
        out += rest
        break
    return bytes(out)


def merge(line):
    """The compiler's join of touching short colour sequences."""
    at = lambda k: line[k] if k < len(line) else -1
    out = bytearray()
    i = 0
    while i < len(line):
        if at(i) == ESC and at(i + 1) == ord("[") and ord("m") in (at(i + 3), at(i + 4)):
            m = i + 2 if at(i + 2) == ord("m") else i + 3 if at(i + 3) == ord("m") else i + 4
            out += line[i:m]
            if at(m + 1) == ESC and at(m + 2) == ord("[") and ord("m") in (at(m + 4), at(m + 5)):
                out += b";"
                i = m + 3
            else:
                out += line[m:m + 1]
                i = m + 1
        else:
            out.append(line[i])
            i += 1
    return bytes(out)


def split_lines(text):
    """(content, line end) of each line of the text before its Ctrl-Z."""
    lines = []
    i = 0
    while i < len(text):
        cr = text.find(b"\r", i)
        if cr < 0:
            lines.append((text[i:], b""))
            break
        end = cr + 2 if text[cr + 1:cr + 2] == b"\n" else cr + 1
        lines.append((text[i:cr], text[cr:end]))
        i = end
    return lines


def split_cr_lf_lines(text):
    """The same by vorn's rule: only CR LF ends a line."""
    lines = []
    i = 0
    while i < len(text):
        end = text.find(b"\r\n", i)
        if end < 0:
            lines.append((text[i:], b""))
            break
        lines.append((text[i:end], b"\r\n"))
        i = end + 2
    return lines


def predict(original, vorn=False):
    """(source, compiled, {class: lines}) for a compiled display file; with vorn, for
    vorn decompile and vorn compile -a, which keep line ends and unknown codes."""
    ctrl_z = original.find(bytes([CTRL_Z]))
    text, tail = (original, b"") if ctrl_z < 0 else (original[:ctrl_z], original[ctrl_z:])
    source, compiled = bytearray(), bytearray()
    counts = {}
    for content, ending in (split_cr_lf_lines if vorn else split_lines)(text):
        classes = set()
        if ending != b"\r\n" and not vorn:
            classes.add("line end")
        written_end = ending if vorn else b"\r\n"
        pieces = decode_line(content, classes, keep_codes=vorn)
        source += b"".join(p[1] for p in pieces) + written_end
        line = bytearray()
        run = bytearray()
        for piece in pieces + [("keyword", b"", b"")]:
            if piece[0] == "raw":
                run += piece[1]
                continue
            line += compile_plain(bytes(run), classes)
            run = bytearray()
            line += piece[2]
        merged = merge(bytes(line))
        compiled += merged + written_end
        if merged == content and ending == written_end:
            continue
        if not classes:
            # Only the merge is left to change a line: it joined touching sequences.
            classes.add("merge" if merged != line else "unexplained")
        for c in classes:
            counts[c] = counts.get(c, 0) + 1
    return bytes(source) + tail, bytes(compiled) + tail, counts


def first_difference(a, b):
    i = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
    return i, a[max(0, i - 40):i + 40], b[max(0, i - 40):i + 40]


def main():
    arguments = sys.argv[1:]
    vorn = arguments[:1] == ["--vorn"]
    if vorn:
        arguments = arguments[1:]
    name, original_path, source_path, compiled_path = arguments[:4]
    original = open(original_path, "rb").read()
    source, compiled, counts = predict(original, vorn)
    failed = False
    for what, path, want in (("source", source_path, source),
                             ("compiled", compiled_path, compiled)):
        got = open(path, "rb").read()
        if got != want:
            at, w, g = first_difference(want, got)
            print(f"{name}: the {what} differs from the prediction at byte {at}:\n"
                  f"  expected {w!r}\n  got      {g!r}")
            failed = True
    if compiled == original:
        print(f"{name}: byte for byte")
    else:
        print(f"{name}: changed lines: " +
              ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    if "unexplained" in counts:
        print(f"{name}: a line changed for no reason the rules give")
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
