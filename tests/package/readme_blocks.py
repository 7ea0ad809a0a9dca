"""Runs every code block of the given Markdown files, as a reader of them would.

sh blocks (and blocks with no language) of one file run in order in one bash session from the
top of the source tree, so that what one exports the next sees; c blocks are built with
pkg-config's flags for vorlex and run; python blocks run with the given interpreter. The
environment names the reader (VORLEX_COM1) and puts the installed tools on PATH.

    readme_blocks.py PYTHON FILE...
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The command that runs this check cannot run inside it.
SKIPPED = re.compile(r"^\s*\./scripts/(test|coverage)(\s|$)")
FENCE = re.compile(r"^```(\w*)([^\n]*)\n(.*?)^```\s*$", re.S | re.M)


def blocks(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for match in FENCE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield match.group(1) or "sh", match.group(2).split(), match.group(3), line


def run(what, command, cwd, stdin_text=None):
    done = subprocess.run(command, cwd=cwd, input=stdin_text, capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write("%s failed (exit %d):\n%s%s" % (what, done.returncode, done.stdout, done.stderr))
        return False
    sys.stdout.write(done.stdout)
    return True


def main():
    python, files = sys.argv[1], sys.argv[2:]
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            name = os.path.relpath(path, ROOT)
            shell = ["set -euo pipefail", "trap 'kill $(jobs -p) 2>/dev/null || true' EXIT"]
            for number, (language, tags, code, line) in enumerate(blocks(path)):
                what = "%s:%d (%s)" % (name, line, language)
                if "windows-build" in tags:
                    # The cross builds scripts/test-windows makes and tests beside this check.
                    print("skip %s: the Windows cross builds, which scripts/test-windows makes (x64 whole, x86 its smoke set)" % what)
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
                    ok &= run(what, [python, "-c", code], work)
                else:
                    sys.stderr.write("%s: no way to run a %r block\n" % (what, language))
                    ok = False
                print("ran  %s" % what)
            ok &= run(name + " (sh blocks)", ["bash", "-c", "\n".join(shell)], ROOT)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
