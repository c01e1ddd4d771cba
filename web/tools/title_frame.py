#!/usr/bin/env python3
"""Captures the bytes of the native program's title frame: starts PROGRAM in DIRECTORY (which holds
wm.h) on a pseudo-terminal of 80x25, reads what it writes until it has been quiet for a while (it
then waits for a key), ends it and writes those bytes to standard output. With KEYs (each the
bytes a terminal sends for a key), each is typed in turn once the program has been quiet, and its
answer follows the title frame: everything the program wrote from its start. The page's markup of
the title frame (web/title_frame.mjs) and the floor page of web/tools/first_frame.mjs are made
from them.

    python3 web/tools/title_frame.py build/addrmodes build > title.bin
    python3 web/tools/title_frame.py build/addrmodes build ' ' ' ' ' ' ' ' > to-the-menu.bin
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET_SECONDS = 0.5
LIMIT_SECONDS = 10


def read_until_quiet(master, frame, deadline):
    """Adds what the program writes to frame until it has been quiet for QUIET_SECONDS after
    writing something; False once the program has ended."""
    wrote = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], QUIET_SECONDS)
        if not ready:
            if wrote:
                return True
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the program has ended
            return False
        if not chunk:
            return False
        frame += chunk
        wrote = True
    return False


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: title_frame.py PROGRAM DIRECTORY [KEY...]")
    program, directory = os.path.abspath(sys.argv[1]), sys.argv[2]
    keys = [os.fsencode(key) for key in sys.argv[3:]]
    pid, master = pty.fork()
    if pid == 0:
        # The child: the terminal's size set before the program can read it.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(directory)
        os.execv(program, [program])
    frame = bytearray()
    deadline = time.monotonic() + LIMIT_SECONDS
    try:
        running = read_until_quiet(master, frame, deadline)
        for key in keys:
            if not running:
                sys.exit(f"{program} ended before all the keys were typed")
            os.write(master, key)
            running = read_until_quiet(master, frame, deadline)
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    if not frame:
        sys.exit(f"{program} wrote nothing")
    sys.stdout.buffer.write(frame)


if __name__ == "__main__":
    main()
