#!/usr/bin/env python3
"""Turns a tmux capture with colours (capture-pane -p -e -N) into the form of
`vorn view --cells`: per row a line of glyphs and a line of PC attributes in hex.

    cells.py DEPTH ROWS COLUMNS < capture

DEPTH is the colour form the view was asked for (16, 256 or truecolor); each SGR
colour is mapped back to the PC colour it stands for, and a colour that stands for
none is reported, not guessed.
"""
import re
import sys

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# ANSI colour order (black red green yellow blue magenta cyan white) to PC order.
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def xterm_rgb(index):
    if index < 232:
        levels = [0, 95, 135, 175, 215, 255]
        index -= 16
        return (levels[index // 36], levels[index // 6 % 6], levels[index % 6])
    grey = 8 + 10 * (index - 232)
    return (grey, grey, grey)


def nearest_xterm(rgb):
    return min(range(16, 256),
               key=lambda i: (sum((a - b) ** 2 for a, b in zip(xterm_rgb(i), rgb)), i))


XTERM_TO_PC = {nearest_xterm(rgb): pc for pc, rgb in enumerate(PALETTE)}


class Bad(Exception):
    pass


def apply_sgr(state, numbers, depth):
    while numbers:
        n = numbers.pop(0)
        if n == 0:
            state.update(fg=7, bg=0, blink=False, reverse=False)
        elif n == 5:
            state['blink'] = True
        elif n == 25:
            state['blink'] = False
        elif n in (7, 27):
            state['reverse'] = n == 7  # the status line
        elif n in (1, 22):
            pass
        elif 30 <= n <= 37 and depth == '16':
            state['fg'] = PC_OF_ANSI[n - 30]
        elif 90 <= n <= 97 and depth == '16':
            state['fg'] = PC_OF_ANSI[n - 90] + 8
        elif 40 <= n <= 47 and depth == '16':
            state['bg'] = PC_OF_ANSI[n - 40]
        elif 100 <= n <= 107 and depth == '16':
            state['bg'] = PC_OF_ANSI[n - 100] + 8
        elif n == 39:
            state['fg'] = 7
        elif n == 49:
            state['bg'] = 0
        elif n in (38, 48):
            kind = numbers.pop(0)
            if kind == 5 and depth == '256':
                index = numbers.pop(0)
                if index not in XTERM_TO_PC:
                    raise Bad('256-colour entry %d is no PC colour' % index)
                pc = XTERM_TO_PC[index]
            elif kind == 2 and depth == 'truecolor':
                rgb = tuple(numbers[:3])
                del numbers[:3]
                if rgb not in PALETTE:
                    raise Bad('RGB %s is no PC colour' % (rgb,))
                pc = PALETTE.index(rgb)
            else:
                raise Bad('colour form %d;%d where %s was asked for' % (n, kind, depth))
            state['fg' if n == 38 else 'bg'] = pc
        else:
            raise Bad('SGR %d where %s colours were asked for' % (n, depth))


def main():
    depth, rows, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    text = sys.stdin.buffer.read().decode('utf-8')
    lines = text.split('\n')
    state = dict(fg=7, bg=0, blink=False, reverse=False)
    out = []
    try:
        for row in range(rows):
            line = lines[row] if row < len(lines) else ''
            glyphs, attributes = '', ''
            for piece in re.split(r'(\x1b\[[0-9;:]*m)', line):
                if piece.startswith('\x1b['):
                    numbers = [int(x) if x else 0 for x in re.split('[;:]', piece[2:-1])]
                    apply_sgr(state, numbers, depth)
                    continue
                for ch in piece:
                    if len(glyphs) >= columns:
                        break
                    fg, bg = state['fg'], state['bg']
                    if state['reverse']:
                        fg, bg = bg, fg
                    attribute = fg | (bg & 7) << 4
                    if state['blink'] or bg >= 8:
                        attribute |= 0x80
                    glyphs += ch
                    attributes += '%02X' % attribute
            while len(glyphs) < columns:  # what tmux cut at the end: blanks
                glyphs += ' '
                attributes += '07'
            out.append(glyphs)
            out.append(attributes)
    except Bad as bad:
        print('cells.py: %s' % bad, file=sys.stderr)
        return 1
    sys.stdout.write('\n'.join(out) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
