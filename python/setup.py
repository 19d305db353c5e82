"""Builds the Python module with the C library beside it: CMake builds
libmaskforge_tools from the source tree this folder is part of (its compiler,
stb, qoi and miniz, as for the tools), and the wheel carries it."""
import os
import re
import shutil
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LIBRARY = "libmaskforge_tools.so.1"


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(imagetools VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


class BuildWithLibrary(build_py):
    """The module's files, then the shared library built by CMake into the package."""

    def run(self):
        super().run()
        build = os.path.join(os.path.abspath(self.get_finalized_command("build").build_temp), "cmake")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                        "-DIMAGETOOLS_BENCH=OFF"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "imagetools_library",
                        "-j", str(min(os.cpu_count() or 1, 6))], check=True)
        target = os.path.join(self.build_lib, "maskforge_tools", LIBRARY)
        shutil.copyfile(os.path.join(build, "capi", LIBRARY), target)
        os.chmod(target, 0o755)


class BinaryDistribution(Distribution):
    """A wheel for this platform only: it holds a compiled library."""

    def has_ext_modules(self):
        return True


commands = {"build_py": BuildWithLibrary}
try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        """Any Python 3 on this platform: the library is called through ctypes, not Python's C API."""

        def get_tag(self):
            return "py3", "none", super().get_tag()[2]

    commands["bdist_wheel"] = PlatformWheel
except ImportError:
    pass

setup(version=project_version(), packages=["maskforge_tools"], cmdclass=commands, distclass=BinaryDistribution,
      zip_safe=False)
