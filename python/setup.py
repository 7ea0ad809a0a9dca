"""Builds the wheel with libvorlex.so inside: the library is built with CMake from the source tree
this directory belongs to (or taken from VORLEX_PREBUILT_LIBRARY) and copied into the package, so
that an installed vorlex needs no LD_LIBRARY_PATH."""

import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
HEADER = SOURCE / "include" / "vorlex.h"


def version() -> str:
    """MAJOR.MINOR.PATCH from the header, the one place the version is written."""
    text = HEADER.read_text(encoding="utf-8")
    parts = [re.search(r"#define VORLEX_VERSION_%s (\d+)" % p, text) for p in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise RuntimeError("no VORLEX_VERSION_MAJOR/MINOR/PATCH in %s" % HEADER)
    return ".".join(m.group(1) for m in parts if m)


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
        # The file itself, not the symlink chain of the build tree.
        shutil.copyfile(os.path.realpath(build_library()), target)


class BinaryDistribution(Distribution):
    """The wheel carries a native library: it is tagged for this platform, not as pure Python."""

    def has_ext_modules(self) -> bool:
        return True


setup(version=version(), cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
