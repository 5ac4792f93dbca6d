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


def read_for(fd, seconds, until=None):
    """What the terminal shows within `seconds`, or until `until` appears."""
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
        if until is not None and until in data:
            break
    return data


def main():
    vorn, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    fifo = os.path.join(work, "slow.src")
    os.mkfifo(fifo)
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execv(vorn, [vorn, "compile", "-f", "-o", "out.ans", "slow.src"])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    attributes = termios.tcgetattr(master)
    attributes[3] |= termios.ECHO | termios.ECHOCTL | termios.ISIG
    termios.tcsetattr(master, termios.TCSANOW, attributes)
    # The input is held open and never ends: the run lasts until it is interrupted.
    writer = os.open(fifo, os.O_WRONLY)
    shown = read_for(master, 5, until=b"files")
    problems = []
    if b"files" not in shown:
        problems.append("no progress bar within 5 s: %r" % shown)
    os.write(master, b"\x03")
    shown += read_for(master, 3)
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
