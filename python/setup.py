"""Builds the wheel with libvorlex.so inside: the library is built with CMake from the source tree
this directory belongs to (or taken from VORLEX_PREBUILT_LIBRARY) and copied into the package, so
that an installed vorlex needs no LD_LIBRARY_PATH; the package's tables (_header.py, _failures.py)
are generated from the header beside it."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
HEADER = SOURCE / "include" / "vorlex.h"
BINDGEN = SOURCE / "cmake" / "bindgen"


def version() -> str:
    """MAJOR.MINOR.PATCH from the header, the one place the version is written."""
    sys.path.insert(0, str(BINDGEN))
    from header import read_header  # the generator's reader of the header
    defines = read_header(str(HEADER)).defines
    parts = ["VORLEX_VERSION_" + p for p in ("MAJOR", "MINOR", "PATCH")]
    if not all(p in defines for p in parts):
        raise RuntimeError("no VORLEX_VERSION_MAJOR/MINOR/PATCH in %s" % HEADER)
    return ".".join(str(defines[p]) for p in parts)


def build_library() -> Path:
    prebuilt = os.environ.get("VORLEX_PREBUILT_LIBRARY")
    if prebuilt:
        return Path(prebuilt)
    build = HERE / "build" / "libvorlex"
    jobs = str(min(os.cpu_count() or 2, 6))
    subprocess.check_call(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                           "-DVORLEX_BUILD_TESTS=OFF", "-DVORLEX_BUILD_TOOLS=OFF"])
    subprocess.check_call(["cmake", "--build", str(build), "--target", "vorlex", "--parallel", jobs])
    return build / "libvorlex.so"


class BuildWithLibrary(build_py):
    def run(self) -> None:
        super().run()
        target = Path(self.build_lib) / "vorlex" / "libvorlex.so"
        target.parent.mkdir(parents=True, exist_ok=True)
        # The tables the package is made with come from the header, as in a CMake build.
        subprocess.check_call([sys.executable, str(BINDGEN / "bindgen.py"), str(HEADER), "--python", str(target.parent)])
        # The file itself, not the symlink chain of the build tree.
        shutil.copyfile(os.path.realpath(build_library()), target)


class BinaryDistribution(Distribution):
    """The wheel carries a native library: it is tagged for this platform, not as pure Python."""

    def has_ext_modules(self) -> bool:
        return True


setup(version=version(), cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
