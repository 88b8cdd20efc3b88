#!/usr/bin/env python3
"""Runs one command and prints "SECONDS PEAK_KIB EXIT_CODE".

    measure.py [--io] [--clock] LOG COMMAND [ARG ...]

The command's standard output and standard error go to LOG. SECONDS is the
wall-clock time from start to exit; PEAK_KIB is the largest resident set of
the command or of any program it started and waited for, as GNU time
(/usr/bin/time, package "time") reports it. The command is started by
/usr/bin/time rather than from this interpreter because a child's peak
counts the memory of the process it was forked from. The environment and
working directory are passed on unchanged.

With --io, four figures follow: the bytes the command and every program it
started read and wrote through system calls (rchar, wchar of
/proc/PID/io), and those read from and written to the storage layer
(read_bytes, write_bytes). The kernel adds a program's counts to its
parent's when the parent waits for it, so this process's own counts grow
by those of the whole tree once /usr/bin/time has ended.

With --clock, two figures follow last: the seconds of the monotonic clock
(CLOCK_MONOTONIC, as bench/probe_tool logs it) at the command's start and
end, so that the times of the programs it started can be placed within it.
"""
import os
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"
IO_FIELDS = ("rchar", "wchar", "read_bytes", "write_bytes")


def io_counts() -> list[int]:
    counts = {}
    with open("/proc/self/io") as f:
        for line in f:
            name, _, value = line.partition(":")
            counts[name] = int(value)
    return [counts[name] for name in IO_FIELDS]


def main() -> int:
    args = sys.argv[1:]
    with_io = with_clock = False
    while args and args[0] in ("--io", "--clock"):
        with_io = with_io or args[0] == "--io"
        with_clock = with_clock or args[0] == "--clock"
        args = args[1:]
    if len(args) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    log, command = args[0], args[1:]
    if not os.access(GNU_TIME, os.X_OK):
        print(f"{GNU_TIME} is missing: install the package 'time'", file=sys.stderr)
        return 1
    peak_fd, peak_file = tempfile.mkstemp(prefix="measure-")
    os.close(peak_fd)
    command = [GNU_TIME, "-f", "%M", "-o", peak_file, "--"] + command
    fd = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    actions = [
        (os.POSIX_SPAWN_DUP2, fd, 1),
        (os.POSIX_SPAWN_DUP2, fd, 2),
        (os.POSIX_SPAWN_CLOSE, fd),
    ]
    io_before = io_counts() if with_io else []
    start = time.clock_gettime(time.CLOCK_MONOTONIC)
    pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    end = time.clock_gettime(time.CLOCK_MONOTONIC)
    seconds = end - start
    io = [after - before for after, before in zip(io_counts(), io_before)] if with_io else []
    os.close(fd)
    with open(peak_file) as f:
        report = f.read().split()
    os.unlink(peak_file)
    # GNU time writes "Command exited with non-zero status N" before the figure.
    peak = report[-1] if report else "0"
    figures = [f"{seconds:.4f}", peak, str(os.waitstatus_to_exitcode(status))]
    clock = [f"{start:.6f}", f"{end:.6f}"] if with_clock else []
    print(" ".join(figures + [str(n) for n in io] + clock))
    return 0


if __name__ == "__main__":
    sys.exit(main())
