"""One trash run on a file system whose every disk write and flush is recorded: the items are
made on a fresh image first, then the image is put behind the recorder and the program trashes
them as an unprivileged user whose home, and so whose home trash, is on that file system."""
import os
import shutil
import subprocess
import sys
import time

import disk

HERE = os.path.dirname(os.path.abspath(__file__))
TRASH = "home/.local/share/Trash"  # relative to the file system's root
WRITER_PAUSE_SECONDS = 0.05
WRITER_LEAD_SECONDS = 0.5
PROGRAM_TIMEOUT_SECONDS = 300


def item_paths(count):
    """Up to 10 folders holding the same item names, so the run also works through the names
    that collide in the trash. Paths are relative to the file system's root."""
    folders = min(count, 10)
    return [f"work/folder{i % folders}/item {i // folders}" for i in range(count)]


def item_content(path):
    """Each item holds its own path, so an item found in the trash tells which one it is."""
    return path.encode() + b"\n"


def make_items(mountpoint, paths, uid):
    """The items and the user's home on a freshly made file system, all owned by the user."""
    for folder in ("home", "home/.local", "home/.local/share", "work"):
        os.mkdir(os.path.join(mountpoint, folder), 0o700 if folder == "home" else 0o755)
        os.chown(os.path.join(mountpoint, folder), uid, uid)
    for path in paths:
        folder = os.path.dirname(os.path.join(mountpoint, path))
        if not os.path.isdir(folder):
            os.mkdir(folder)
            os.chown(folder, uid, uid)
        with open(os.path.join(mountpoint, path), "wb") as item:
            item.write(item_content(path))
        os.chown(os.path.join(mountpoint, path), uid, uid)


def prepare_image(image, file_system, paths, uid, mountpoint):
    """A fresh file system holding the items, cleanly unmounted: the state before the run."""
    disk.make_image(image, file_system)
    with disk.loop_device(image) as device, disk.mounted(device, mountpoint, file_system, ""):
        make_items(mountpoint, paths, uid)


def write_list(list_path, mountpoint, paths):
    with open(list_path, "wb") as listing:
        for path in paths:
            listing.write(os.path.join(mountpoint, path).encode() + b"\n")
    os.chmod(list_path, 0o644)


def start_recorder(image, log, fuse_mountpoint):
    os.makedirs(fuse_mountpoint, exist_ok=True)
    recorder = subprocess.Popen([sys.executable, os.path.join(HERE, "recorder.py"), image, log,
                                 fuse_mountpoint], stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while not os.path.exists(os.path.join(fuse_mountpoint, "image")):
        if recorder.poll() is not None or time.monotonic() > deadline:
            recorder.kill()
            raise RuntimeError(f"the recorder did not start: {recorder.communicate()[1].decode()}")
        time.sleep(0.02)
    return recorder


def stop_recorder(recorder, fuse_mountpoint):
    """Unmounting ends the recorder; a mount still busy is detached lazily and the recorder
    killed, so that no recorder outlives the harness."""
    try:
        disk.run("umount", fuse_mountpoint)
        status = recorder.wait(timeout=30)
    except (RuntimeError, subprocess.TimeoutExpired):
        subprocess.run(["umount", "--lazy", fuse_mountpoint], capture_output=True)
        recorder.kill()
        recorder.wait()
        raise
    if status != 0:
        raise RuntimeError(f"the recorder failed: {recorder.stderr.read().decode()}")


def require_flushes_reach_the_file(device):
    """Without a write cache the block layer drops every flush and the log would hold none."""
    with open(f"/sys/block/{os.path.basename(device)}/queue/write_cache") as mode:
        if mode.read().strip() != "write back":
            raise RuntimeError(f"{device} has no write cache: its flushes would not be recorded")


def start_writer(mountpoint):
    """Another program on the same file system, appending to its own file and syncing it."""
    path = os.path.join(mountpoint, "writer.log")
    code = ("import os, sys, time\n"
            "fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)\n"
            "while True:\n"
            "    os.write(fd, b'x' * 4096)\n"
            "    os.fsync(fd)\n"
            "    time.sleep(float(sys.argv[2]))\n")
    return subprocess.Popen([sys.executable, "-c", code, path, str(WRITER_PAUSE_SECONDS)])


def stop_writer(writer):
    writer.kill()
    writer.wait()


def run_program(command, list_path, mountpoint, uid, workdir):
    """Runs COMMAND... LIST as the user, with HOME on the file system under test; returns
    (exit status, standard output, seconds)."""
    home = os.path.join(mountpoint, "home")
    environment = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                   "PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    started = time.monotonic()
    done = subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--",
                           *command, list_path], env=environment, cwd=workdir,
                          capture_output=True, timeout=PROGRAM_TIMEOUT_SECONDS)
    return done.returncode, done.stdout.decode(errors="replace").strip(), time.monotonic() - started


def installed_command(command, workdir):
    """The program copied where the user can run it, wherever the build tree is."""
    program = os.path.join(workdir, "program")
    shutil.copy(command[0], program)
    os.chmod(program, 0o755)
    return [program, *command[1:]]


def record_run(workdir, file_system, paths, command, busy, settle_seconds, uid):
    """Trashes the items on a recorded file system. Leaves base.img (before), recorded.img
    (after) and writes.log in workdir; returns (exit status, status line, run seconds)."""
    base = os.path.join(workdir, "base.img")
    recorded = os.path.join(workdir, "recorded.img")
    mountpoint = os.path.join(workdir, "fs")
    os.makedirs(mountpoint, exist_ok=True)
    prepare_image(base, file_system, paths, uid, mountpoint)
    disk.copy_image(base, recorded)
    list_path = os.path.join(workdir, "list")
    write_list(list_path, mountpoint, paths)
    command = installed_command(command, workdir)

    fuse_mountpoint = os.path.join(workdir, "recorder")
    recorder = start_recorder(recorded, os.path.join(workdir, "writes.log"), fuse_mountpoint)
    try:
        with disk.loop_device(os.path.join(fuse_mountpoint, "image")) as device:
            require_flushes_reach_the_file(device)
            _, _, run_options, _ = disk.FILE_SYSTEMS[file_system]
            with disk.mounted(device, mountpoint, file_system, run_options):
                writer = start_writer(mountpoint) if busy else None
                try:
                    if writer:
                        time.sleep(WRITER_LEAD_SECONDS)
                    result = run_program(command, list_path, mountpoint, uid, workdir)
                    time.sleep(settle_seconds)
                finally:
                    if writer:
                        stop_writer(writer)
    finally:
        stop_recorder(recorder, fuse_mountpoint)
    return result
