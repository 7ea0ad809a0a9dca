"""Builds the wheel with libvorlex.so inside: the library is built with CMake from the source tree
this directory belongs to (or taken from VORLEX_PREBUILT_LIBRARY) and copied into the package, so
that an installed vorlex needs no LD_LIBRARY_PATH; the package's tables (_header.py, _failures.py)
are generated from the header beside it.

The metadata is given here rather than in pyproject.toml, and a wheel is made even where the
`wheel` package is missing, so that an offline build works with the setuptools an interpreter
already has (setuptools 40.8 and later: Python 3.8's venv brings 56, Debian 12 has 66)."""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path

from setuptools import Command, setup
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
    # The cores this process may use, not the machine's; CMAKE_BUILD_PARALLEL_LEVEL overrides.
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 2
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(cores, 6))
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


def _wheel_path(path: str) -> str:
    return path.replace(os.sep, "/")


def _record_hash(data: bytes) -> str:
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")


class PlainBdistWheel(Command):
    """bdist_wheel where neither the `wheel` package nor setuptools has one: the package as
    build_py leaves it, with the metadata egg_info writes, zipped as a wheel (a py3-none wheel
    of this platform: the binding is pure Python beside a native library it loads itself)."""

    description = "create a wheel without the wheel package"
    user_options = [("dist-dir=", "d", "directory to put the wheel in")]

    def initialize_options(self) -> None:
        self.dist_dir = None

    def finalize_options(self) -> None:
        self.dist_dir = self.dist_dir or "dist"

    def egg2dist(self, egg_info_dir: str, dist_info_dir: str) -> None:
        """The .dist-info of egg_info's output, as dist_info (the metadata step) asks for it."""
        os.makedirs(dist_info_dir, exist_ok=True)
        shutil.copyfile(os.path.join(egg_info_dir, "PKG-INFO"), os.path.join(dist_info_dir, "METADATA"))
        top_level = os.path.join(egg_info_dir, "top_level.txt")
        if os.path.exists(top_level):
            shutil.copyfile(top_level, os.path.join(dist_info_dir, "top_level.txt"))

    def run(self) -> None:
        self.run_command("build_py")
        self.run_command("egg_info")
        build_lib = self.get_finalized_command("build_py").build_lib
        egg_info = self.get_finalized_command("egg_info").egg_info
        name = self.distribution.get_name().replace("-", "_")
        version = self.distribution.get_version()
        tag = "py3-none-" + sysconfig.get_platform().replace("-", "_").replace(".", "_")
        dist_info = "%s-%s.dist-info" % (name, version)
        staged = Path(self.get_finalized_command("build").build_base) / "plain-wheel"
        shutil.rmtree(staged, ignore_errors=True)
        self.egg2dist(egg_info, str(staged / dist_info))
        (staged / dist_info / "WHEEL").write_text(
            "Wheel-Version: 1.0\nGenerator: vorlex setup.py\nRoot-Is-Purelib: false\nTag: %s\n" % tag)
        os.makedirs(self.dist_dir, exist_ok=True)
        wheel = os.path.join(self.dist_dir, "%s-%s-%s.whl" % (name, version, tag))
        files = sorted(p for p in Path(build_lib).rglob("*") if p.is_file() and "__pycache__" not in p.parts)
        files = [(p, _wheel_path(str(p.relative_to(build_lib)))) for p in files]
        files += [(p, _wheel_path(str(p.relative_to(staged)))) for p in sorted((staged / dist_info).iterdir())]
        record, rows = dist_info + "/RECORD", []
        with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as archive:
            for path, arcname in files:
                data = path.read_bytes()
                info = zipfile.ZipInfo(arcname, date_time=(1980, 1, 1, 0, 0, 0))
                info.external_attr = (path.stat().st_mode & 0o777 | 0o100000) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data)
                rows.append("%s,%s,%d" % (arcname, _record_hash(data), len(data)))
            archive.writestr(record, "\n".join(rows + [record + ",,"]) + "\n")


def _needs_plain_wheel() -> bool:
    """True where nothing else provides bdist_wheel (setuptools has its own from 70.1 on)."""
    for module in ("wheel.bdist_wheel", "setuptools.command.bdist_wheel"):
        try:
            __import__(module)
            return False
        except ImportError:
            pass
    return True


commands = {"build_py": BuildWithLibrary}
if _needs_plain_wheel():
    commands["bdist_wheel"] = PlainBdistWheel

setup(
    name="vorlex",
    version=version(),
    description="Python binding over the vorlex RFID reader library, which the wheel carries",
    long_description=(HERE / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    python_requires=">=3.8",
    packages=["vorlex"],
    package_data={"vorlex": ["py.typed", "libvorlex.so"]},
    cmdclass=commands,
    distclass=BinaryDistribution,
)
