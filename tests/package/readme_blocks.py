"""Runs every code block of the given Markdown files, as a reader of them would.

sh blocks (and blocks with no language) of one file run in order in one bash session from the
top of the source tree, so that what one exports the next sees; c blocks are built with
pkg-config's flags for vorlex and run; python blocks run with the given interpreter. A block
followed by a `text output` block must print what that block shows (`...` stands for any text).
The environment names the reader (VORLEX_COM1) and puts the installed tools on PATH.

    readme_blocks.py PYTHON FILE...
    readme_blocks.py --print TAG FILE...       the code of the blocks tagged TAG, as one script
    readme_blocks.py --python-files DIR FILE...  each python block as DIR/<file>_<line>.py

The blocks tagged `install`, `install-offline` and `c-build` are left to scripts/test-package,
which runs them with each interpreter and against the installed prefix.
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The command that runs this check cannot run inside it.
SKIPPED = re.compile(r"^\s*\./scripts/(test|coverage)(\s|$)")
SEPARATE = ("install", "install-offline", "c-build")  # run by scripts/test-package itself
FENCE = re.compile(r"^```(\w*)([^\n]*)\n(.*?)^```\s*$", re.S | re.M)


def blocks(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for match in FENCE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield match.group(1) or "sh", match.group(2).split(), match.group(3), line


def shown(expected, output):
    """True when output is what an output block shows, `...` standing for any text."""
    def lines(text):
        return "\n".join(line.rstrip() for line in text.strip().splitlines())
    pattern = ".*?".join(re.escape(part) for part in lines(expected).split("..."))
    return re.fullmatch(pattern, lines(output), re.S) is not None


def run(what, command, cwd, stdin_text=None, expected=None):
    done = subprocess.run(command, cwd=cwd, input=stdin_text, capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write("%s failed (exit %d):\n%s%s" % (what, done.returncode, done.stdout, done.stderr))
        return False
    if expected is not None and not shown(expected, done.stdout):
        sys.stderr.write("%s printed what its output block does not show:\n%s--- the block shows:\n%s"
                         % (what, done.stdout, expected))
        return False
    sys.stdout.write(done.stdout)
    return True


def extract(option, argument, files):
    """--print TAG: the tagged blocks' code; --python-files DIR: the python blocks as files."""
    for path in files:
        name = re.sub(r"\W", "_", os.path.splitext(os.path.relpath(path, ROOT))[0])
        for language, tags, code, line in blocks(path):
            if option == "--print" and argument in tags:
                sys.stdout.write(code)
            elif option == "--python-files" and language == "python" and "windows" not in tags:
                with open(os.path.join(argument, "%s_%d.py" % (name, line)), "w", encoding="utf-8") as f:
                    f.write(code)
    return 0


def main():
    if sys.argv[1] in ("--print", "--python-files"):
        return extract(sys.argv[1], sys.argv[2], sys.argv[3:])
    python, files = sys.argv[1], sys.argv[2:]
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            name = os.path.relpath(path, ROOT)
            shell = ["set -euo pipefail", "trap 'kill $(jobs -p) 2>/dev/null || true' EXIT"]
            found = list(blocks(path))
            for number, (language, tags, code, line) in enumerate(found):
                what = "%s:%d (%s)" % (name, line, language)
                following = found[number + 1] if number + 1 < len(found) else None
                expected = following[2] if following and following[:2] == ("text", ["output"]) else None
                if "output" in tags:
                    continue  # checked with the block before it
                separate = [t for t in tags if t in SEPARATE]
                if separate:
                    print("skip %s: %s, which scripts/test-package runs itself" % (what, separate[0]))
                    continue
                if "windows-build" in tags:
                    # The cross builds scripts/test-windows makes and tests beside this check.
                    print("skip %s: the Windows cross builds, which scripts/test-windows makes (x64 whole, x86 its smoke set)" % what)
                    continue
                if "dotnet" in tags or language == "csharp":
                    # scripts/test-dotnet runs the first programs in a new console project from the package.
                    print("skip %s: .NET, run by scripts/test-dotnet" % what)
                    continue
                if "windows" in tags:
                    # A block for Windows callers (a C# program, ctypes.WinDLL, a mingw link line).
                    print("skip %s: for Windows, not run on this platform" % what)
                    continue
                if language in ("sh", "bash"):
                    shell += ["# " + what] + [l for l in code.splitlines() if not SKIPPED.match(l)]
                elif language == "c":
                    source, program = os.path.join(work, "b%d.c" % number), os.path.join(work, "b%d" % number)
                    with open(source, "w", encoding="utf-8") as f:
                        f.write(code)
                    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "vorlex"], capture_output=True,
                                           text=True, check=True).stdout.split()
                    libdir = [f[2:] for f in flags if f.startswith("-L")]
                    ok &= run(what, ["cc", "-std=c89", "-pedantic", "-Wall", "-Werror", source, "-o", program]
                              + flags + ["-Wl,-rpath," + d for d in libdir], work) and run(what, [program], work)
                elif language == "python":
                    ok &= run(what, [python, "-c", code], work, expected=expected)
                else:
                    sys.stderr.write("%s: no way to run a %r block\n" % (what, language))
                    ok = False
                print("ran  %s" % what)
            ok &= run(name + " (sh blocks)", ["bash", "-c", "\n".join(shell)], ROOT)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
