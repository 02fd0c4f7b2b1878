"""check=True: every line that leaves something undone raises DustpanError, an OSError that
explains the line; without it, the same lines come back as results, as they always did. dustpan
is replaced by a stand-in for subprocess.run that answers a chosen line."""
import subprocess
import unittest
from unittest import mock

import dustpan_trash as dustpan


def message_of(name):
    return next(code.message for code in dustpan.CODES if code.name == name)


class CheckTest(unittest.TestCase):
    def answer(self, line, exit_status):
        def fake_run(argv, **kwargs):
            return subprocess.CompletedProcess(argv, exit_status, line.encode("ascii") + b"\r\n", b"")
        patcher = mock.patch.object(subprocess, "run", fake_run)
        patcher.start()
        self.addCleanup(patcher.stop)

    def call(self, command, check):
        if command == "trash":
            return dustpan.trash(["/srv/x"], program="dustpan", check=check)
        return dustpan.empty(program="dustpan", check=check)

    def test_lines_that_raise(self):
        cases = [  # command, line, exit status, code, name, message
            ("trash", "ok 0 aborted", 0, 0, None,
             "No error, but some items were left where they were."),
            ("trash", "error 5", 1, 5, "ERROR_ACCESS_DENIED", message_of("ERROR_ACCESS_DENIED")),
            ("trash", "error 32 aborted", 1, 32, "ERROR_SHARING_VIOLATION",
             message_of("ERROR_SHARING_VIOLATION") + " Some items were left where they were."),
            ("trash", "error 4242", 1, 4242, None, "4242 is not in dustpan's list of codes."),
            ("trash", "error read", 2, None, None,
             "The list file could not be read, or was refused: nothing was trashed."),
            ("empty", "error -2147024891", 0, -2147024891, "ERROR_ACCESS_DENIED",
             message_of("ERROR_ACCESS_DENIED")),
            ("empty", "error -2147024784", 0, -2147024784, "ERROR_DISK_FULL",
             message_of("ERROR_DISK_FULL")),
        ]
        for command, line, exit_status, code, name, message in cases:
            with self.subTest(line=line):
                self.answer(line, exit_status)
                result = self.call(command, check=False)
                self.assertEqual((result.line, result.failed, result.exit_status), (line, True, exit_status))
                with self.assertRaises(OSError) as caught:
                    self.call(command, check=True)
                error = caught.exception
                self.assertIsInstance(error, dustpan.DustpanError)
                self.assertEqual((error.code, error.name, error.message, error.line),
                                 (code, name, message, line))
                self.assertEqual(error.result, result)
                self.assertIn(f"dustpan {command}: {line}", str(error))

    def test_lines_that_do_not_raise(self):
        cases = [  # command, line, name, message
            ("trash", "ok 0", None, "Every item went to the trash."),
            ("empty", "ok 0", None, "Every trash was emptied."),
            ("empty", "ok -2147418113", "E_UNEXPECTED", message_of("E_UNEXPECTED")),
        ]
        for command, line, name, message in cases:
            with self.subTest(command=command, line=line):
                self.answer(line, 0)
                result = self.call(command, check=True)
                self.assertEqual((result.ok, result.failed, result.name, result.message),
                                 (True, False, name, message))


if __name__ == "__main__":
    unittest.main()
