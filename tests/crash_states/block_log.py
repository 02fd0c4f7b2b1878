"""The log of what a disk was asked to do, in the order it was asked.

Each entry is a header (kind, offset, length) followed by `length` bytes of data for a write.
`WRITE` entries are writes to the image; `FLUSH` entries are the loop driver's cache flushes,
which reach the image file as fsync: every write before a flush has reached the disk once the
flush completes, so each flush is a point a power cut may leave behind.
"""
import struct

WRITE = b"W"
FLUSH = b"F"
_HEADER = struct.Struct("<cQI")


class LogWriter:
    def __init__(self, path):
        self._file = open(path, "wb", buffering=1 << 20)

    def write(self, offset, data):
        self._file.write(_HEADER.pack(WRITE, offset, len(data)))
        self._file.write(data)

    def flush_point(self):
        self._file.write(_HEADER.pack(FLUSH, 0, 0))
        self._file.flush()

    def close(self):
        self._file.close()


def read_log(path):
    """Yields (kind, offset, data) in the order recorded; data is b"" for a flush."""
    with open(path, "rb") as log:
        while True:
            header = log.read(_HEADER.size)
            if not header:
                return
            if len(header) != _HEADER.size:
                raise ValueError(f"{path}: truncated entry header")
            kind, offset, length = _HEADER.unpack(header)
            data = log.read(length)
            if len(data) != length or kind not in (WRITE, FLUSH):
                raise ValueError(f"{path}: malformed entry at offset {log.tell()}")
            yield kind, offset, data
