#!/usr/bin/python3
"""What a power cut leaves behind after a trash run, on the kernel's ext4, xfs and btrfs.

    crash_states.py [options] COMMAND [ARG...]

For every file system and case, runs `COMMAND ARG... LIST` as an unprivileged user to trash
the LIST's items into a home trash on a file system whose disk sits behind a recorder (a FUSE
file system under a loop device, recorder.py), then rebuilds the disk as it was at every flush
(replay.py), mounts each of those crash states (journal or log recovery runs) and checks it
(trash_check.py). Prints one line per case and exits 0 when no state had a fault, 1 when one
had, 2 when the harness itself could not do its work, 77 when it cannot run here (not root, no
FUSE, a tool missing) unless DUSTPAN_REQUIRE_MOUNTS=1.

DUSTPAN_CRASH_EXPECT_FAULTS=1 inverts the verdict, to show that a program leaves faulty states
(one that writes its records without a sync): the harness then exits 0 when it found a faulty
state, and 1 when it found none.

Run as root; it works in a private mount namespace and a tmpfs of its own. Needs python3-fusepy,
fuse3, util-linux, e2fsprogs, xfsprogs and btrfs-progs. See README.md, also for the other way
to record a disk here: QEMU without KVM booting Debian's own kernel, with dm-log-writes.
"""
import argparse
import collections
import filecmp
import importlib.util
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import disk
import recorded_run
import trash_check
from replay import Replay

SKIP = 77
NAMESPACE_MARK = "DUSTPAN_CRASH_STATES_NAMESPACE"
TOOLS = ["losetup", "mount", "umount", "setpriv", "unshare", "cp", "mkfs.ext4", "mkfs.xfs",
         "mkfs.btrfs"]


def comma_list(choices):
    """An argument type: a comma-separated list of some of choices."""
    def parse(text):
        values = text.split(",")
        unknown = [value for value in values if value not in choices]
        if unknown:
            raise argparse.ArgumentTypeError(f"not one of {', '.join(choices)}: {unknown[0]}")
        return values
    return parse


def count_list(text):
    """An argument type: a comma-separated list of item counts."""
    try:
        counts = [int(value) for value in text.split(",")]
    except ValueError:
        counts = []
    if not counts or min(counts) < 1:
        raise argparse.ArgumentTypeError(f"not a list of item counts: {text}")
    return counts


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", nargs=argparse.REMAINDER,
                        help="the program and its arguments before LIST (after every option)")
    parser.add_argument("--file-systems", type=comma_list(list(disk.FILE_SYSTEMS)),
                        default=list(disk.FILE_SYSTEMS))
    parser.add_argument("--items", type=count_list, default=[1, 100, 1000],
                        help="item counts, one case each")
    parser.add_argument("--loads", type=comma_list(["idle", "busy"]), default=["idle", "busy"],
                        help="idle, or busy: another program appends and fsyncs its own file")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds the file system stays mounted after the run")
    parser.add_argument("--unordered", type=int, default=1,
                        help="random subsets checked per interval between two flushes")
    parser.add_argument("--seed", type=int, default=21)
    parser.add_argument("--verbose", action="store_true", help="a line for each faulty state")
    parser.add_argument("--uid", type=int, default=65534, help="the user that runs the program")
    arguments = parser.parse_args()
    if not arguments.command:
        parser.error("no command")
    return arguments


def cannot_run_here():
    """Why the harness cannot run on this machine, or None."""
    if os.geteuid() != 0:
        return "needs root (loop devices, mounts)"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        return "missing " + " ".join(missing)
    if importlib.util.find_spec("fusepy") is None:
        return "no python3-fusepy"
    return None


def enter_private_namespace():
    """Re-runs this script in a private mount namespace, so that its mounts vanish with it."""
    if os.environ.get(NAMESPACE_MARK):
        return
    os.environ[NAMESPACE_MARK] = "1"
    os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                          os.path.abspath(__file__), *sys.argv[1:]])


def check_states(replay, file_system, items, finished, mountpoint, verbose):
    """Mounts every state of the replay in turn; returns (states and faulty states, each counted
    by kind, faults summed over the states, the most faults in one state, the most of each
    allowed finding in one)."""
    _, _, _, check_options = disk.FILE_SYSTEMS[file_system]
    states = collections.Counter()
    faulty = collections.Counter()
    worst = 0
    faults_seen = collections.Counter()
    allowed_most = collections.Counter()
    for kind, image in replay.states():
        states[kind] += 1
        try:
            with disk.loop_device(image) as device, \
                    disk.mounted(device, mountpoint, file_system, check_options):
                found = trash_check.check(mountpoint, recorded_run.TRASH, items, finished)
        except RuntimeError as error:
            print(f"  state {states.total()} ({kind}, after flush {replay.flush_points}): {error}")
            found = collections.Counter({trash_check.UNMOUNTABLE: 1})
        faults = trash_check.faults(found)
        if faults:
            faulty[kind] += 1
            faults_seen.update(faults)
            worst = max(worst, sum(faults.values()))
        if verbose and found:
            print(f"  state {states.total()} ({kind}, after flush {replay.flush_points}): "
                  f"{dict(found)}")
        for kind_found in found.keys() - faults.keys():
            allowed_most[kind_found] = max(allowed_most[kind_found], found[kind_found])
    return states, faulty, faults_seen, worst, allowed_most


def read_finished_trash(workdir, file_system, items, mountpoint):
    """The trash as the finished run left it, from a copy of the recorded image."""
    final = os.path.join(workdir, "final.img")
    disk.copy_image(os.path.join(workdir, "recorded.img"), final)
    _, _, _, check_options = disk.FILE_SYSTEMS[file_system]
    content_items = {recorded_run.item_content(path): path for path in items}
    with disk.loop_device(final) as device, \
            disk.mounted(device, mountpoint, file_system, check_options):
        return trash_check.finished_trash(mountpoint, recorded_run.TRASH, content_items)


def run_case(workdir, arguments, file_system, count, busy):
    """One case, start to end; returns a dict of what it found and how long each part took."""
    items = recorded_run.item_paths(count)
    mountpoint = os.path.join(workdir, "check")
    os.makedirs(mountpoint, exist_ok=True)
    started = time.monotonic()
    status, line, run_seconds = recorded_run.record_run(
        workdir, file_system, items, arguments.command, busy, arguments.settle, arguments.uid)
    recorded = time.monotonic()
    finished = read_finished_trash(workdir, file_system, items, mountpoint)
    trashed = sum(1 for item, record in finished.values() if item and record)
    result = {"status": status, "line": line, "run_seconds": run_seconds, "trashed": trashed,
              "record_seconds": recorded - started}
    replay = Replay(os.path.join(workdir, "writes.log"), os.path.join(workdir, "base.img"),
                    workdir, arguments.unordered, random.Random(f"{arguments.seed}/{file_system}/"
                                                                f"{count}/{busy}"))
    states = check_states(replay, file_system, items, finished, mountpoint, arguments.verbose)
    (result["states"], result["faulty"], result["faults"], result["worst"],
     result["allowed"]) = states
    result["flush_points"] = replay.flush_points
    result["replay_exact"] = filecmp.cmp(replay.current, os.path.join(workdir, "recorded.img"),
                                         shallow=False)
    result["check_seconds"] = time.monotonic() - recorded
    return result


def case_problem(result, count):
    """Why a case says nothing about crash states, or None."""
    if result["trashed"] != count:
        return (f"the run trashed {result['trashed']} of {count} items "
                f"(exit {result['status']}, '{result['line']}')")
    if not result["replay_exact"]:
        return "replaying the whole log did not give the recorded image"
    if result["flush_points"] == 0:
        return "no flush was recorded"
    return None


def count_by_kind(counts, noun):
    unordered = f" ({counts['unordered']} unordered)" if counts["unordered"] else ""
    return f"{counts.total():5} {noun}{unordered}"


def describe(file_system, count, load, result):
    line = (f"{file_system:5} {count:5} items {load:4}: {result['flush_points']:5} flushes, "
            f"{count_by_kind(result['states'], 'states')}, "
            f"{count_by_kind(result['faulty'], 'faulty')}")
    if result["faults"]:
        faults = ", ".join(f"{kind} {n}" for kind, n in sorted(result["faults"].items()))
        line += f" (most faults in one: {result['worst']}; {faults})"
    if result["allowed"]:
        allowed = ", ".join(f"{kind} {n}" for kind, n in sorted(result["allowed"].items()))
        line += f"; allowed, most in one state: {allowed}"
    return (f"{line}; run {result['run_seconds'] * 1000:.0f} ms ('{result['line']}'), "
            f"recorded in {result['record_seconds']:.1f} s, "
            f"checked in {result['check_seconds']:.1f} s")


def verdict(found_faults, errors):
    """The exit status: faults fail the run, unless they are expected for now."""
    if errors:
        return 2
    if os.environ.get("DUSTPAN_CRASH_EXPECT_FAULTS") == "1":
        if found_faults:
            print("faulty states found, as DUSTPAN_CRASH_EXPECT_FAULTS=1 expects")
            return 0
        print("no faulty state found, but DUSTPAN_CRASH_EXPECT_FAULTS=1 expects some: if the "
              "program is fixed, stop setting it")
        return 1
    return 1 if found_faults else 0


def run_one(scratch, arguments, file_system, count, load):
    """Runs and reports one case; returns (faulty states, errors)."""
    workdir = tempfile.mkdtemp(dir=scratch)
    os.chmod(workdir, 0o755)  # the user reads the list and runs the program from there
    try:
        result = run_case(workdir, arguments, file_system, count, load == "busy")
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
        print(f"{file_system:5} {count:5} items {load:4}: error: {error}", flush=True)
        return 0, 1
    finally:
        shutil.rmtree(workdir)
    print(describe(file_system, count, load, result), flush=True)
    problem = case_problem(result, count)
    if problem:
        print(f"  error: {problem}", flush=True)
    return result["faulty"].total(), 1 if problem else 0


def main():
    arguments = parse_arguments()
    reason = cannot_run_here()
    if reason:
        print(f"crash_states: cannot run: {reason}")
        return 2 if os.environ.get("DUSTPAN_REQUIRE_MOUNTS") == "1" else SKIP
    enter_private_namespace()
    arguments.command[0] = os.path.abspath(arguments.command[0])
    found_faults = errors = 0
    scratch = tempfile.mkdtemp(prefix="dustpan-crash-states-")
    try:
        with disk.tmpfs(scratch, "4g"):
            for file_system in arguments.file_systems:
                started = time.monotonic()
                for count in arguments.items:
                    for load in arguments.loads:
                        faulty, failed = run_one(scratch, arguments, file_system, count, load)
                        found_faults += faulty
                        errors += failed
                print(f"{file_system}: {time.monotonic() - started:.1f} s in all", flush=True)
    finally:
        os.rmdir(scratch)
    return verdict(found_faults, errors)


if __name__ == "__main__":
    sys.exit(main())
