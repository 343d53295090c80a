#!/usr/bin/env python3
"""Times `kestro interactive` against `rclone move` on the same small files,
and kestro's start over a directory of archived files.

For each count (10,000 and 50,000 unless others are given) the same number of
files of a few bytes is moved once by each program, in one run on one machine:

  kestro  runs first on an empty watched directory (a section delivering to
          "null" with "initialdelay" 0 and the move action "move
          <done>/%Y/%m", log level 0 into a log file); the files are then
          dropped into the directory at once (renamed in from a directory
          beside it) and timed until the last one has been moved out. CPU is
          the program's own, from the drop to the end.
  rclone  moves a directory holding the same files into another one of the
          same file system (`rclone move src dst`, its defaults).

Prints files/s and CPU microseconds per file for both, and how much of that
CPU was the kernel's (system time, to a clock tick: renames, lookups in the
directory, the change notifications).

With --archived N (100,000 unless 0 is given) kestro also starts on a
directory of N files whose archive attribute is cleared, as "resetarchive"
leaves them, in a section with "archiveattr": the wall time from its launch
to the last moment it was busy, the CPU until it is idle again (the first
scan and the pass that settles them all) and its peak resident memory
(VmHWM), then the CPU per file of 1,000 new files dropped next to them and
moved out, against the same next to no archived file. rclone passes over
the same N files in the same rounds: `rclone move --min-age 100y` lists the
directory and looks at every file, as kestro's start does, and moves none of
them (none is old enough). Each figure is the median of --rounds rounds
(3 unless given), the spread in brackets.

    bench/move_vs_rclone.py [--build build] [--archived N] [--rounds R] [--keep] [COUNT ...]
"""

import argparse
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def make_files(directory, count, prefix="file"):
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        with open(os.path.join(directory, "%s%06d.dat" % (prefix, i)), "wb") as f:
            f.write(b"data %d\n" % i)


def process_times(pid):
    """User and system time of a running process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]), int(fields[12])


def process_cpu_seconds(pid):
    """User and system time of a running process, of all its threads (those
    ended too), in seconds."""
    try:
        # The process's CPU-time clock (clock_getcpuclockid): nanoseconds, where
        # /proc/<pid>/schedstat counts the main thread alone.
        return time.clock_gettime(((~pid) << 3) | 2)
    except OSError:
        return sum(process_times(pid)) / CLOCK_TICKS


def process_system_seconds(pid):
    """System time of a running process, in seconds (to a clock tick)."""
    return process_times(pid)[1] / CLOCK_TICKS


def wait_until(done, what, limit=600.0):
    end = time.monotonic() + limit
    while not done():
        if time.monotonic() > end:
            sys.exit("move_vs_rclone: timed out waiting for " + what)
        time.sleep(0.005)


def is_empty(directory):
    with os.scandir(directory) as entries:
        return next(entries, None) is None


def write_config(path, log, watched, done, extra=""):
    with open(path, "w") as f:
        f.write("Windows Registry Editor Version 5.00\n\n")
        f.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench]\n")
        f.write('"Logfile"="%s"\n"Loglevel"=dword:00000000\n\n' % log)
        f.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench\\bench]\n")
        f.write('"directory"="%s"\n"url"="null"\n"initialdelay"=dword:00000000\n' % watched)
        f.write('"response200"="move %s"\n' % done)
        f.write(extra)


def start_kestro(kestro, root, watched, done, extra=""):
    config = os.path.join(root, "config.reg")
    write_config(config, os.path.join(root, "kestro.log"), watched, done, extra)
    env = dict(os.environ, KESTRO_REGISTRY_CONFIG=config, KESTRO_REGISTRY_STATE=os.path.join(root, "state.reg"))
    return subprocess.Popen([kestro, "interactive", "KestroBench"], env=env, stdout=subprocess.DEVNULL)


def stop_kestro(process):
    process.send_signal(signal.SIGINT)
    process.wait()


def drop_files(stage, watched):
    for name in os.listdir(stage):
        os.rename(os.path.join(stage, name), os.path.join(watched, name))


def count_files(directory):
    return sum(len(files) for _, _, files in os.walk(directory))


def time_kestro(kestro, work, count):
    root = os.path.join(work, "kestro")
    watched, stage, done = (os.path.join(root, d) for d in ("in", "stage", "done"))
    os.makedirs(watched)
    make_files(stage, count)
    process = start_kestro(kestro, root, watched, done + "/%Y/%m")
    try:
        # A first file moved out proves that the directory is watched and the loop runs.
        with open(os.path.join(watched, "ready.dat"), "wb") as f:
            f.write(b"ready\n")
        wait_until(lambda: is_empty(watched) or process.poll() is not None, "kestro to start")
        if process.poll() is not None:
            sys.exit("move_vs_rclone: kestro ended early; see " + root)
        cpu_before = process_cpu_seconds(process.pid)
        system_before = process_system_seconds(process.pid)
        start = time.monotonic()
        drop_files(stage, watched)
        wait_until(lambda: is_empty(watched), "kestro to move every file")
        wall = time.monotonic() - start
        cpu = process_cpu_seconds(process.pid) - cpu_before
        system = process_system_seconds(process.pid) - system_before
    finally:
        stop_kestro(process)
    moved = count_files(done) - 1
    if moved != count:
        sys.exit("move_vs_rclone: kestro moved %d of %d files" % (moved, count))
    shutil.rmtree(root)
    return wall, cpu, system


def archive(directory):
    """Clears the archive attribute of every file, as kestro's resetarchive does."""
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        st = os.lstat(path)
        os.setxattr(path, "user.kestro.archive", b"%d:%d:%d" % (st.st_mtime_ns, st.st_size, st.st_ino))


def peak_memory_mb(pid):
    """The peak resident memory of a running process (VmHWM), in MB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def wait_until_idle(process, launched):
    """Waits until the process used less than 2 ms of CPU in half a second.
    Returns its CPU seconds then, and the wall seconds from `launched` to the
    end of the last 10 ms in which it kept at least half a CPU busy."""
    window = [(time.monotonic(), process_cpu_seconds(process.pid))]
    busy_until = launched
    while True:
        time.sleep(0.01)
        now, cpu = time.monotonic(), process_cpu_seconds(process.pid)
        if cpu - window[-1][1] >= 0.5 * (now - window[-1][0]):
            busy_until = now
        window.append((now, cpu))
        while now - window[0][0] > 0.5:
            window.pop(0)
        if now - launched > 0.5 and cpu - window[0][1] < 0.002 and now - window[0][0] >= 0.45:
            return cpu, busy_until - launched


def time_archived(kestro, root, new=1000):
    """Starts kestro over the archived files of root/in: its start's wall
    seconds, CPU seconds and peak memory, and its CPU per new file next to them."""
    watched, stage, done = (os.path.join(root, d) for d in ("in", "stage", "done"))
    archived = len(os.listdir(watched))
    make_files(stage, new)
    launched = time.monotonic()
    process = start_kestro(kestro, root, watched, done, '"archiveattr"=dword:00000001\n')
    try:
        start_cpu, start_wall = wait_until_idle(process, launched)
        peak = peak_memory_mb(process.pid)
        drop_files(stage, watched)
        wait_until(lambda: os.path.isdir(done) and count_files(done) == new, "kestro to move the new files")
        new_cpu = process_cpu_seconds(process.pid) - start_cpu
    finally:
        stop_kestro(process)
    if count_files(watched) != archived:
        sys.exit("move_vs_rclone: an archived file was taken")
    for leftover in (done, stage, os.path.join(root, "state.reg"), os.path.join(root, "kestro.log")):
        if os.path.isdir(leftover):
            shutil.rmtree(leftover)
        elif os.path.exists(leftover):
            os.unlink(leftover)
    return start_wall, start_cpu, peak, new_cpu / new


def time_rclone_over(work, directory):
    """rclone over the files of `directory`, moving none: wall and CPU seconds, peak memory in MB."""
    target = os.path.join(work, "rclone-target")
    os.makedirs(target)
    count = len(os.listdir(directory))
    start = time.monotonic()
    process = subprocess.Popen(["rclone", "move", "-q", "--config", os.devnull, "--min-age", "100y", directory, target])
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit("move_vs_rclone: rclone failed")
    if not is_empty(target) or len(os.listdir(directory)) != count:
        sys.exit("move_vs_rclone: rclone moved a file it should have passed over")
    os.rmdir(target)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def median_and_spread(values, scale, digits):
    values = [v * scale for v in values]
    return "%.*f [%.*f-%.*f]" % (digits, statistics.median(values), digits, min(values), digits, max(values))


def report_archived(kestro, work, archived, rounds):
    root = os.path.join(work, "archived")
    watched = os.path.join(root, "in")
    make_files(watched, archived, prefix="old")
    archive(watched)
    figures = {"kestro": [], "rclone": []}
    for _ in range(rounds):
        figures["kestro"].append(time_archived(kestro, root))
        if archived > 0:
            figures["rclone"].append(time_rclone_over(work, watched) + (None,))
    for program, runs in figures.items():
        if not runs:
            continue
        wall, cpu, peak, per_file = zip(*runs)
        print("%-9s %-7s %20s %22s %20s %22s" % (archived, program, median_and_spread(wall, 1, 2),
                                                  median_and_spread(cpu, 1e3, 0), median_and_spread(peak, 1, 1),
                                                  "-" if per_file[0] is None else median_and_spread(per_file, 1e6, 1)),
              flush=True)
    shutil.rmtree(root)


def time_rclone(work, count):
    root = os.path.join(work, "rclone")
    source, target = os.path.join(root, "src"), os.path.join(root, "dst")
    make_files(source, count)
    os.makedirs(target)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(["rclone", "move", "-q", "--config", os.devnull, source, target], check=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    system = after.ru_stime - before.ru_stime
    cpu = (after.ru_utime - before.ru_utime) + system
    moved = len(os.listdir(target))
    if moved != count:
        sys.exit("move_vs_rclone: rclone moved %d of %d files" % (moved, count))
    shutil.rmtree(root)
    return wall, cpu, system


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--archived", type=int, default=100000, help="archived files to start over (0: none)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the archived start (default: 3)")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("counts", nargs="*", type=int, default=[10000, 50000])
    args = parser.parse_args()
    kestro = os.path.join(args.build, "service", "kestro")
    if not os.access(kestro, os.X_OK):
        sys.exit("move_vs_rclone: no %s; build first (make build)" % kestro)
    if shutil.which("rclone") is None:
        sys.exit("move_vs_rclone: rclone is missing; scripts/install-deps.sh installs it")
    work = tempfile.mkdtemp(prefix="kestro-vs-rclone.")
    try:
        print("%-8s %8s %10s %12s %14s %10s" % ("program", "files", "files/s", "CPU us/file", "of it system", "wall s"))
        for count in args.counts:
            for program, run in (("kestro", lambda: time_kestro(kestro, work, count)),
                                 ("rclone", lambda: time_rclone(work, count))):
                wall, cpu, system = run()
                print("%-8s %8d %10.0f %12.1f %14.1f %10.2f" % (program, count, count / wall, cpu * 1e6 / count,
                                                               system * 1e6 / count, wall),
                      flush=True)
        if args.archived > 0:
            print("\n%-9s %-7s %20s %22s %20s %22s" % ("archived", "program", "start wall s", "start CPU ms",
                                                        "peak memory MB", "new file CPU us/file"))
            for archived in (0, args.archived):
                report_archived(kestro, work, archived, args.rounds)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
