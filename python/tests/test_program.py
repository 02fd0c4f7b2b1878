"""Which dustpan the wrapper runs: its own bundled program, then $DUSTPAN, then PATH."""
import os
import stat
import tempfile
import unittest
from unittest import mock

import dustpan_trash as dustpan
from dustpan_trash import _program


def stand_in(folder):
    """An executable file named like the program, in a folder of its own."""
    os.makedirs(folder)
    path = os.path.join(folder, _program.PROGRAM_NAME)
    with open(path, "w", encoding="ascii") as script:
        script.write("#!/bin/sh\n")
    os.chmod(path, stat.S_IRWXU)
    return path


class FindProgramTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="dustpan-program-")
        self.addCleanup(folder.cleanup)
        self.root = folder.name
        environment = mock.patch.dict(os.environ)
        environment.start()
        self.addCleanup(environment.stop)

    def test_bundled_then_dustpan_then_path(self):
        bundled = stand_in(os.path.join(self.root, "package", "bin"))
        named = stand_in(os.path.join(self.root, "named"))
        on_path = stand_in(os.path.join(self.root, "on-path"))
        os.environ["DUSTPAN"] = named
        os.environ["PATH"] = os.path.dirname(on_path)
        find = lambda: dustpan.find_program(os.path.dirname(bundled))
        self.assertEqual(find(), bundled)
        os.chmod(bundled, stat.S_IRUSR)  # there, but not runnable
        self.assertEqual(find(), named)
        os.environ["DUSTPAN"] = os.path.join(self.root, "no-such-dustpan")
        self.assertEqual(find(), on_path)
        del os.environ["DUSTPAN"]
        self.assertEqual(find(), on_path)

    def test_missing_program_says_where_it_looked(self):
        folder = os.path.join(self.root, "package", "bin")
        for named, said in [(None, "DUSTPAN (not set)"),
                            ("/nowhere/dustpan", "DUSTPAN=/nowhere/dustpan (no such program)")]:
            with self.subTest(named=named):
                os.environ.pop("DUSTPAN", None)
                if named:
                    os.environ["DUSTPAN"] = named
                os.environ["PATH"] = os.path.join(self.root, "empty-path")
                with self.assertRaises(FileNotFoundError) as caught:
                    dustpan.find_program(folder)
                self.assertIsInstance(caught.exception, dustpan.ProgramNotFoundError)
                text = str(caught.exception)
                for words in (os.path.join(folder, _program.PROGRAM_NAME), said,
                              os.environ["PATH"]):
                    self.assertIn(words, text)

    def test_the_installed_package_runs_its_own_program(self):
        bundled = os.path.join(_program.BUNDLED_FOLDER, _program.PROGRAM_NAME)
        if not os.path.exists(bundled):
            if os.environ.get("DUSTPAN_REQUIRE_BUNDLED", "0") != "0":
                self.fail(f"{dustpan.__file__} is not an installed package: {bundled} is missing")
            self.skipTest(f"run from a source folder: {bundled} is missing")
        os.environ["DUSTPAN"] = stand_in(os.path.join(self.root, "named"))
        os.environ["PATH"] = os.path.dirname(stand_in(os.path.join(self.root, "on-path")))
        self.assertEqual(dustpan.find_program(), bundled)
        self.assertEqual(dustpan.run(["--help"]).line, "error usage")


if __name__ == "__main__":
    unittest.main()
