"""Builds the wheel: the wrapper, with the dustpan program, the manual and the list of codes put
beside it, tagged for the platform the program runs on. CMake builds what is missing first, in
the clone this folder belongs to: the program with the `binary` preset (no tests, so no
GoogleTest is needed), and the manual and the list of codes from the same build.

By default the wheel is for this Linux machine. DUSTPAN_WHEEL_PLATFORM=win_amd64 makes the one
for 64-bit Windows instead, holding dustpan.exe from the `windows` preset's cross build.
"""
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
from typing import List, Tuple

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:  # setuptools 70.1 and later carry bdist_wheel; before, the wheel package did
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
NEEDED = ("CMake 3.25, Ninja, a C++20 compiler and groff (Debian: apt-get install cmake "
          "ninja-build g++ groff-base; for the Windows wheel also g++-mingw-w64-x86-64)")


def project_version() -> str:
    """dustpan's one version, set in project() in the top CMakeLists.txt."""
    path = os.path.join(REPO, "CMakeLists.txt")
    try:
        with open(path, encoding="utf-8") as cmake_lists:
            found = re.search(r"project\(dustpan VERSION ([0-9.]+)", cmake_lists.read())
    except FileNotFoundError:
        found = None
    if not found:
        sys.exit(f"the wheel is built from a clone of dustpan, with {HERE} inside it: "
                 f"{path} does not set dustpan's version")
    return found[1]


def cmake(*args: str) -> None:
    command = ["cmake", *args]
    try:
        subprocess.run(command, cwd=REPO, check=True)
    except FileNotFoundError:
        sys.exit(f"building dustpan for the wheel needs {NEEDED}")
    except subprocess.CalledProcessError as failure:
        sys.exit(f"{' '.join(command)} failed with {failure.returncode}; building dustpan "
                 f"needs {NEEDED}")


def build_preset(preset: str, targets: List[str]) -> str:
    """Configures and builds a preset (only what changed is rebuilt); returns its build folder."""
    cmake("--preset", preset)
    cmake("--build", "--preset", preset, "--target", *targets)
    return os.path.join(REPO, "build", preset)


def wheel_platform() -> Tuple[str, str]:
    """The wheel's platform ("" for this machine) and the program's name in it."""
    target = os.environ.get("DUSTPAN_WHEEL_PLATFORM", "")
    if target not in ("", "win_amd64"):
        sys.exit(f"DUSTPAN_WHEEL_PLATFORM={target}: only win_amd64 is known; leave it unset "
                 "for a wheel for this machine")
    if not sys.platform.startswith("linux"):
        sys.exit("dustpan's wheels are built on Linux, the Windows one with the mingw-w64 "
                 "cross compiler")
    return target, "dustpan.exe" if target else "dustpan"


def manylinux_tag(program: str) -> str:
    """The manylinux tag that the program itself asks for: the newest glibc symbol version it
    refers to, on this machine's architecture."""
    with open(program, "rb") as binary:
        minors = [int(m) for m in re.findall(rb"GLIBC_2\.([0-9]+)", binary.read())]
    if not minors:
        sys.exit(f"{program} refers to no glibc version: not a program for glibc")
    return f"manylinux_2_{max(minors)}_{platform.machine()}"


class BuildWithProgram(build_py):
    """Builds the package, then puts the program, the manual, the list of codes and the licence
    into it."""

    def run(self) -> None:
        super().run()
        target, name = wheel_platform()
        native = build_preset("binary", ["all", "caller_package_files"])
        program_build = build_preset("windows", ["all"]) if target else native
        package = os.path.join(self.build_lib, "dustpan_trash")
        # A build folder kept from an earlier wheel may hold the other platform's program.
        shutil.rmtree(os.path.join(package, "bin"), ignore_errors=True)
        with tempfile.TemporaryDirectory(prefix="dustpan-wheel-") as stage:
            # The program as it is installed: stripped, as in the other packages.
            cmake("--install", program_build, "--prefix", stage, "--strip")
            self.copy_file(os.path.join(stage, "bin", name), self.mkpath_for(package, "bin", name))
            self.distribution.dustpan_platform = target or manylinux_tag(
                os.path.join(package, "bin", name))
        for source, copy in ((os.path.join(native, "windows_codes.json"), "windows_codes.json"),
                             (os.path.join(native, "manual.txt"), "manual.txt"),
                             (os.path.join(REPO, "LICENSE"), "LICENSE")):
            self.copy_file(source, os.path.join(package, copy))

    def mkpath_for(self, *parts: str) -> str:
        self.mkpath(os.path.join(*parts[:-1]))
        return os.path.join(*parts)


class WithProgram(Distribution):
    """A distribution that holds a program: its wheel is a platform wheel, installed into the
    platform's library folder."""

    def has_ext_modules(self) -> bool:
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for any Python 3 on the program's platform: the wrapper itself is pure Python."""

    def get_tag(self) -> Tuple[str, str, str]:
        return "py3", "none", self.distribution.dustpan_platform


setup(version=project_version(), distclass=WithProgram,
      cmdclass={"build_py": BuildWithProgram, "bdist_wheel": PlatformWheel})
