#!/usr/bin/env python3
"""The full-screen reader on a pseudo-terminal: the seconds from its start
to the topic list drawn, from the key that opens the last topic of the list
to its message list drawn (the last byte of the screen, 24 by 80, before a
pause of a tenth of a second), and the reader's peak memory (VmHWM) then.
The home is the caller's (TRDIR, TRDRIVES). Prints the medians of RUNS.

    bench/reader_screen.py TARVO RUNS
"""
import os, pty, select, sys, time


def drawn(fd, marker):
    """Reads until MARKER was seen and the screen stayed still a tenth of a
    second: the time of the last byte read."""
    seen, last = b"", None
    deadline = time.monotonic() + 30
    while True:
        quiet = 0.1 if marker in seen else deadline - time.monotonic()
        if quiet <= 0:
            raise SystemExit("reader_screen: no %r on the screen" % marker)
        if not select.select([fd], [], [], quiet)[0]:
            if marker in seen:
                return last
            continue
        seen += os.read(fd, 65536)
        last = time.monotonic()


def one_run(tarvo):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ["LINES"], os.environ["COLUMNS"] = "24", "80"
        os.execv(tarvo, [tarvo, "-r"])
    started = drawn(fd, b"topics") - start
    os.write(fd, b"\x1bOF")  # End: the last topic
    drawn(fd, b"\x1b")
    key = time.monotonic()
    os.write(fd, b"\r")
    opened = drawn(fd, b" messages, ") - key
    with open("/proc/%d/status" % pid) as status:
        peak = next(l.split()[1] for l in status if l.startswith("VmHWM"))
    os.write(fd, b"Q")
    os.waitpid(pid, 0)
    return started, opened, int(peak)


def main():
    tarvo, runs = sys.argv[1], int(sys.argv[2])
    results = [one_run(tarvo) for _ in range(runs)]
    median = lambda values: sorted(values)[len(values) // 2]
    print("%.4f %.4f %d" % tuple(median([r[i] for r in results]) for i in range(3)))


main()
