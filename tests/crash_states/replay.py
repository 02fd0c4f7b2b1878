"""The states a power cut can leave on the disk, rebuilt from the log of a run.

At a flush, every write before it is on the disk: the image at each flush is a crash state.
Between two flushes the disk may keep any subset of the writes since the last flush, in any
order; a few random subsets of each such interval, on top of the state at the flush before it,
sample those states too.
"""
import os

import disk
from block_log import FLUSH, WRITE, read_log


def _apply(image_fd, writes):
    for offset, data in writes:
        os.pwrite(image_fd, data, offset)


def _state_from(source, writes, target):
    disk.copy_image(source, target)
    target_fd = os.open(target, os.O_WRONLY)
    try:
        _apply(target_fd, writes)
    finally:
        os.close(target_fd)


def _random_subset(writes, rng):
    """A proper, non-empty subset, in log order; None when the interval is too short."""
    if len(writes) < 2:
        return None
    while True:
        subset = [write for write in writes if rng.random() < 0.5]
        if 0 < len(subset) < len(writes):
            return subset


class Replay:
    """Walks a log over a copy of the starting image. `states()` yields, for each crash state,
    its kind ("flush", "unordered" or "end") and the path of a fresh image holding it, which the
    caller may mount and change; the next state overwrites that image."""

    def __init__(self, log_path, base_image, workdir, unordered_samples, rng):
        self.log_path = log_path
        self.current = os.path.join(workdir, "replay.img")
        self.state = os.path.join(workdir, "state.img")
        disk.copy_image(base_image, self.current)
        self.unordered_samples = unordered_samples
        self.rng = rng
        self.flush_points = 0

    def states(self):
        current_fd = os.open(self.current, os.O_WRONLY)
        try:
            pending = []
            for kind, offset, data in read_log(self.log_path):
                if kind == WRITE:
                    pending.append((offset, data))
                    continue
                assert kind == FLUSH
                self.flush_points += 1
                if not pending:
                    continue  # the same state as at the flush before
                for _ in range(self.unordered_samples):
                    subset = _random_subset(pending, self.rng)
                    if subset:
                        _state_from(self.current, subset, self.state)
                        yield "unordered", self.state
                _apply(current_fd, pending)
                pending = []
                _state_from(self.current, [], self.state)
                yield "flush", self.state
            if pending:  # written after the last flush, and kept
                _apply(current_fd, pending)
                _state_from(self.current, [], self.state)
                yield "end", self.state
        finally:
            os.close(current_fd)
