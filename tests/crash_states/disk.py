"""Images, loop devices and mounts for the crash-state harness. Every helper here runs as root
inside the harness's private mount namespace."""
import contextlib
import os
import subprocess
import time

# name: (image size in MiB, mkfs command, options for the recorded run, options for a check).
# The recorded run shortens the periodic commit of ext4 (5 s) and btrfs (30 s) to 1 s, so that
# a few seconds of waiting after the run cover what a longer idle time would show; the order in
# which anything reaches the disk does not change. xfs has no such option (its log is forced
# every 30 s, a system-wide setting this harness leaves alone). xfs refuses to mount a copy
# of a file system whose UUID it has seen mounted unless told otherwise.
FILE_SYSTEMS = {
    "ext4": (128, ["mkfs.ext4", "-q", "-F"], "commit=1", ""),
    "xfs": (300, ["mkfs.xfs", "-q", "-f"], "", "nouuid"),
    "btrfs": (256, ["mkfs.btrfs", "-q", "-f"], "commit=1", ""),
}


def run(*command):
    """Runs a command; returns its standard output, or raises with its standard error."""
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: exit {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def make_image(path, file_system):
    size_mib, mkfs, _, _ = FILE_SYSTEMS[file_system]
    with open(path, "wb") as image:
        image.truncate(size_mib << 20)
    run(*mkfs, path)


def copy_image(source, target):
    """A sparse copy: the images are mostly holes, so this is fast."""
    run("cp", "--sparse=always", source, target)


@contextlib.contextmanager
def loop_device(image):
    """The image as a loop device in the driver's default mode: buffered, no direct I/O, so
    a cache flush reaches the image file as an fsync."""
    device = run("losetup", "--find", "--show", image).strip()
    try:
        yield device
    finally:
        detach_loop(device)


def detach_loop(device):
    run("losetup", "--detach", device)
    # Detaching finishes asynchronously; the image stays open (and a FUSE mount busy) until then.
    backing = f"/sys/block/{os.path.basename(device)}/loop/backing_file"
    deadline = time.monotonic() + 10
    while os.path.exists(backing) and time.monotonic() < deadline:
        time.sleep(0.01)


@contextlib.contextmanager
def mounted(device, mountpoint, file_system, options):
    command = ["mount", "-t", file_system]
    if options:
        command += ["-o", options]
    run(*command, device, mountpoint)
    try:
        yield mountpoint
    finally:
        run("umount", mountpoint)


@contextlib.contextmanager
def tmpfs(mountpoint, size):
    os.makedirs(mountpoint, exist_ok=True)
    run("mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "crash-states", mountpoint)
    try:
        yield mountpoint
    finally:
        run("umount", "--lazy", mountpoint)
