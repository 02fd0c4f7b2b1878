#!/usr/bin/python3
"""A FUSE file system with one file, `image`, that passes reads and writes through to a backing
image and logs every write and every fsync, in order (see block_log.py).

    recorder.py BACKING_IMAGE LOG MOUNTPOINT

Used as a loop device's backing file in the loop driver's default buffered mode: the driver
then writes each block request to this file as it completes it and turns every cache flush into
an fsync. The file system runs single-threaded, so the log's order is the order of arrival, and
FUSE without a writeback cache sends each write on before the loop driver's write returns.
"""
import errno
import os
import stat
import sys

import fusepy

from block_log import LogWriter


class Recorder(fusepy.Operations):
    def __init__(self, backing_path, log_path):
        self._image = os.open(backing_path, os.O_RDWR)
        self._log = LogWriter(log_path)

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path == "/image":
            size = os.fstat(self._image).st_size
            return {"st_mode": stat.S_IFREG | 0o600, "st_nlink": 1, "st_size": size}
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "image"]

    def open(self, path, flags):
        return 0

    def read(self, path, size, offset, fh):
        return os.pread(self._image, size, offset)

    def write(self, path, data, offset, fh):
        written = os.pwrite(self._image, data, offset)
        self._log.write(offset, data[:written])
        return written

    def fsync(self, path, datasync, fh):
        self._log.flush_point()
        return 0

    def truncate(self, path, length, fh=None):
        raise fusepy.FuseOSError(errno.EPERM)

    def destroy(self, path):
        self._log.close()


def main():
    backing_path, log_path, mountpoint = sys.argv[1:4]
    fusepy.FUSE(Recorder(backing_path, log_path), mountpoint, foreground=True, nothreads=True,
                big_writes=True, max_write=1 << 20)


if __name__ == "__main__":
    main()
