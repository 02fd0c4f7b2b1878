#!/usr/bin/python3
"""What making trash records durable costs, on loop images of ext4, xfs and btrfs.

    sudo bench/sync_cost.py [--backing DIR] [--repeat N]

For each file system, made fresh on a sparse image in DIR (default /var/tmp, on the disk; give
a tmpfs to leave the disk out) behind a loop device, prints the median, lowest and highest of N
timings (milliseconds) of:
  - fsync of one new record (a file of about 100 bytes) and fsync of its folder;
  - syncfs with nothing else dirty, and after 100 and 1,000 new records;
  - syncfs after 10 new records while another program has 500 MB of unsynced data on the same
    file system (its own file, written just before; the Dirty line of /proc/meminfo is shown).
Runs as root in a private mount namespace of its own; the images are removed at the end.
"""
import argparse
import ctypes
import itertools
import os
import statistics
import subprocess
import sys
import tempfile
import time

FILE_SYSTEMS = {"ext4": ["mkfs.ext4", "-q", "-F"], "xfs": ["mkfs.xfs", "-q", "-f"],
                "btrfs": ["mkfs.btrfs", "-q", "-f"]}
IMAGE_BYTES = 2 << 30
OTHER_PROGRAM_MIB = 500
RECORD = b"[Trash Info]\nPath=/home/user/folder/a%20file.txt\nDeletionDate=2026-01-01T00:00:00\n"

libc = ctypes.CDLL("libc.so.6", use_errno=True)
record_numbers = itertools.count()


def run(*command):
    subprocess.run(command, check=True, capture_output=True)


def syncfs(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        if libc.syncfs(fd) != 0:
            raise OSError(ctypes.get_errno(), "syncfs")
    finally:
        os.close(fd)


def milliseconds(action):
    started = time.perf_counter()
    action()
    return (time.perf_counter() - started) * 1000


def create_record(folder):
    """A new record, written and not synced; returns its descriptor."""
    path = os.path.join(folder, f"item {next(record_numbers)}.trashinfo")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(fd, RECORD)
    return fd


def write_records(folder, count):
    for _ in range(count):
        os.close(create_record(folder))


def fsync_record(folder):
    """Times fsync of a new record, then of its folder."""
    fd = create_record(folder)
    record_ms = milliseconds(lambda: os.fsync(fd))
    os.close(fd)
    folder_fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    folder_ms = milliseconds(lambda: os.fsync(folder_fd))
    os.close(folder_fd)
    return record_ms, folder_ms


def dirty_mib():
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("Dirty:"):
                return int(line.split()[1]) // 1024
    return -1


def other_program_writes(path):
    """Another program leaves OTHER_PROGRAM_MIB of unsynced data in its own file."""
    run("dd", "if=/dev/zero", f"of={path}", "bs=1M", f"count={OTHER_PROGRAM_MIB}")


def measure(mountpoint, repeat):
    """Returns {measurement: [milliseconds...]} and the Dirty MiB seen before the busy syncfs."""
    times = {}
    records = os.path.join(mountpoint, "info")
    os.mkdir(records)
    syncfs(mountpoint)
    for _ in range(repeat):
        record_ms, folder_ms = fsync_record(records)
        times.setdefault("fsync one new record", []).append(record_ms)
        times.setdefault("fsync its folder", []).append(folder_ms)
        syncfs(mountpoint)
        times.setdefault("syncfs, nothing dirty", []).append(
            milliseconds(lambda: syncfs(mountpoint)))
        for count in (100, 1000):
            write_records(records, count)
            times.setdefault(f"syncfs after {count} new records", []).append(
                milliseconds(lambda: syncfs(mountpoint)))
    dirty_seen = []
    other = os.path.join(mountpoint, "other-program.data")
    for _ in range(repeat):
        other_program_writes(other)
        write_records(records, 10)
        dirty_seen.append(dirty_mib())
        times.setdefault(f"syncfs after 10 records, {OTHER_PROGRAM_MIB} MB of another's data",
                         []).append(milliseconds(lambda: syncfs(mountpoint)))
        os.unlink(other)
        syncfs(mountpoint)
    return times, dirty_seen


def measure_file_system(name, backing, repeat):
    image = os.path.join(backing, f"sync-cost-{name}.img")
    mountpoint = tempfile.mkdtemp()
    with open(image, "wb") as file:
        file.truncate(IMAGE_BYTES)
    try:
        run(*FILE_SYSTEMS[name], image)
        device = subprocess.run(["losetup", "--find", "--show", image], check=True,
                                capture_output=True, text=True).stdout.strip()
        try:
            run("mount", "-t", name, device, mountpoint)
            try:
                return measure(mountpoint, repeat)
            finally:
                run("umount", mountpoint)
        finally:
            run("losetup", "--detach", device)
    finally:
        os.unlink(image)
        os.rmdir(mountpoint)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--backing", default="/var/tmp")
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("sync_cost.py: needs root (loop devices, mounts)")
    if not os.environ.get("SYNC_COST_NAMESPACE"):
        os.environ["SYNC_COST_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__), *sys.argv[1:]])
    backing_type = subprocess.run(["stat", "--file-system", "--format=%T", arguments.backing],
                                  capture_output=True, text=True).stdout.strip()
    print(f"images in {arguments.backing} ({backing_type}), {arguments.repeat} runs each, load "
          f"average {os.getloadavg()[0]:.1f}; milliseconds: median (lowest-highest)")
    for name in FILE_SYSTEMS:
        times, dirty_seen = measure_file_system(name, arguments.backing, arguments.repeat)
        for what, values in times.items():
            print(f"{name:5} {what:52} {statistics.median(values):8.2f} "
                  f"({min(values):.2f}-{max(values):.2f})")
        print(f"{name:5} {'Dirty before that syncfs, MiB':52} {dirty_seen}", flush=True)


if __name__ == "__main__":
    main()
