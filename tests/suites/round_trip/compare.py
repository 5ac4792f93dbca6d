"""Compares two decompiled forms of one display file: FIRST, from the file itself, and
SECOND, from compiling FIRST with ANSI codes and decompiling the result.

    compare.py NAME FIRST SECOND

Prints one line for the file: its line count and how many lines differ for each reason
the rules give. Exits 1 if a line differs for any other reason.

Explained differences:
- split: the decompiler ends an output line right after a plain character once the line
  holds more than 220 characters. A line it wrote that way holds more than 220
  characters and ends in a plain character, so decompiling it again ends it at that
  same character, and an empty line follows it. (A longer line that ends in a keyword
  has no plain character past the limit, and is not split again.)
- brackets: plain text of the art holding a bracket pair ("[x]") is read by the
  compiler as a token; where the token names a keyword, it becomes that code. Such a
  line is counted only when it holds a pair that is no keyword text vorndec writes.
"""
import re
import sys

# Keyword text as vorndec writes it: [NAME], [UP(12)], [GOTOXY(1,2)].
KEYWORD_AT_END = re.compile(rb"\[[A-Z0-9]+(\([0-9]*(,[0-9]*)?\))?\]\Z")
WRITTEN_KEYWORD = re.compile(rb"\[[A-Z0-9]{2,8}(\([0-9]+(,[0-9]+)?\))?\]")
ANY_PAIR = re.compile(rb"\[[^\[\]]*\]")
SPLIT_LIMIT = 220


def lines_of(path):
    data = open(path, "rb").read()
    assert data == b"" or data.endswith(b"\r\n"), path + " does not end in CR LF"
    return data.split(b"\r\n")[:-1]


def has_plain_pair(line):
    return any(not WRITTEN_KEYWORD.fullmatch(pair) for pair in ANY_PAIR.findall(line))


def main():
    name, first_path, second_path = sys.argv[1:4]
    first, second = lines_of(first_path), lines_of(second_path)
    # What the second pass must give: every line again, and an empty line behind each
    # line that the split rule ends again.
    predicted = []
    for line in first:
        predicted.append(line)
        if len(line) > SPLIT_LIMIT and not KEYWORD_AT_END.search(line):
            predicted.append(b"")
    split = len(predicted) - len(first)
    brackets = 0
    unexplained = []
    j = 0
    for i, line in enumerate(predicted):
        if j < len(second) and second[j] == line:
            j += 1
        elif j < len(second) and has_plain_pair(line):
            brackets += 1
            j += 1
        else:
            unexplained.append((i, line, second[j] if j < len(second) else None))
            break
    if not unexplained and j != len(second):
        unexplained.append((len(predicted), None, second[j]))
    print("%s: %d lines; split again %d, plain brackets %d, unexplained %d"
          % (name, len(first), split, brackets, len(unexplained)))
    for i, want, got in unexplained:
        print("  line %d: expected %r" % (i + 1, want))
        print("  line %d: got      %r" % (i + 1, got))
    sys.exit(1 if unexplained else 0)


main()
