"""The keyword vocabulary for the test scripts and generators, read from
src/vocab/vocabulary.json, which the unit tests generate from the keyword table (the
only hand-written copy) and keep up to date.

    ROWS        every keyword: id, name, kind ("control", "screen", "directive"),
                code (control bytes, or a screen sequence after ESC with \\x01 and \\x02
                for its numbers) and sgr (the SGR number of a colour, else None)
    NAMES       the names in id order, INCLUDE last
    SGR         name -> SGR number, for the colour keywords
"""
import json
import os

_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src", "vocab",
                     "vocabulary.json")

with open(_PATH, encoding="utf-8") as _file:
    ROWS = json.load(_file)["keywords"]
NAMES = [row["name"] for row in ROWS]
BY_NAME = {row["name"]: row for row in ROWS}
SGR = {row["name"]: row["sgr"] for row in ROWS if row["sgr"] is not None}


def code_bytes(name, first=b"", second=b""):
    """The compiled form of a keyword (with ANSI output), its numbers put in."""
    row = BY_NAME[name]
    code = row["code"].encode("latin-1")
    if row["kind"] == "control":
        return code
    return b"\x1b" + code.replace(b"\x01", first).replace(b"\x02", second)
