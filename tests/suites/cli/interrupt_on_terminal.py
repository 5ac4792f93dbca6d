"""Ctrl-C during a run that shows its progress bar, on a terminal that echoes control
characters as ^C: afterwards the screen holds neither the bar nor a stray "^", and the
terminal echoes control characters as before.

    python3 interrupt_on_terminal.py VORN WORK_FOLDER

Prints what is wrong and exits 1, or exits 0.
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

import pyte

COLUMNS, ROWS = 80, 24


def read_until(fd, seconds, done=None):
    """What the terminal shows until `done(data)` holds, or until the other side is
    closed, within `seconds` at most."""
    data = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
        if done is not None and done(data):
            break
    return data


def bar_drawn(data):
    """A whole bar: its text and the erasure that ends it."""
    at = data.find(b"files")
    return at >= 0 and b"\x1b[K" in data[at:]


def main():
    vorn, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    fifo = os.path.join(work, "slow.src")
    os.mkfifo(fifo)
    # The run starts only once its terminal is set up: a setting made while it runs
    # could undo what it does to the terminal itself (such as the echo of ^C).
    go_read, go_write = os.pipe()
    pid, master = pty.fork()
    if pid == 0:
        os.close(go_write)
        os.read(go_read, 1)
        os.chdir(work)
        os.execv(vorn, [vorn, "compile", "-f", "-o", "out.ans", "slow.src"])
    os.close(go_read)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    attributes = termios.tcgetattr(master)
    attributes[3] |= termios.ECHO | termios.ECHOCTL | termios.ISIG
    termios.tcsetattr(master, termios.TCSANOW, attributes)
    os.write(go_write, b"g")
    os.close(go_write)
    # The input is held open and never ends: the run lasts until it is interrupted.
    writer = os.open(fifo, os.O_WRONLY)
    # Bounded waits on what the run shows, long enough for a loaded machine.
    shown = read_until(master, 20, bar_drawn)
    problems = []
    if not bar_drawn(shown):
        problems.append("no progress bar within 20 s: %r" % shown)
    os.write(master, b"\x03")
    # All that the run writes, up to its end (the terminal closes then).
    shown += read_until(master, 20)
    _, status = os.waitpid(pid, 0)
    if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != 2:
        problems.append("the run did not end by its interrupt (status %d)" % status)
    after = termios.tcgetattr(master)
    if not after[3] & termios.ECHOCTL:
        problems.append("the terminal no longer echoes control characters as ^C")
    os.close(writer)
    os.close(master)
    screen = pyte.Screen(COLUMNS, ROWS)
    pyte.ByteStream(screen).feed(shown)
    text = "\n".join(line.rstrip() for line in screen.display).strip("\n")
    if "^" in text or "files" in text:
        problems.append("left on the screen:\n" + text)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
