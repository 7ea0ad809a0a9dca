#!/usr/bin/env python3
"""Makes what the bindings and the DLL need from the one source, include/vorlex.h: its exports with
their signatures and its lists. A declaration or list entry it cannot read stops it, naming the
header's line, and nothing is written.

usage: bindgen.py HEADER [--def OUT.def [--stdcall]] [--names] [--python DIR] [--json OUT.json]
                         [--results-page OUT.md]

  --def       the module-definition file of the DLL (--stdcall: the 32-bit form, names decorated @N)
  --names     print the export names the DLL must show, one a line
  --python    write _header.py and _failures.py of the Python package into DIR
  --json      the machine-readable description of the interface
  --results-page  the reference's page of result codes and statuses
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from abi_json import abi_json  # noqa: E402
from def_file import def_file, names  # noqa: E402
from header import HeaderError, read_header  # noqa: E402
from python_modules import failures_module, header_module  # noqa: E402
from results_page import results_page  # noqa: E402
from tables import read_tables  # noqa: E402


def _write(path: str, text: str) -> None:
    """Writes the file whole or not at all: a reader never sees half of one."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("header")
    parser.add_argument("--def", dest="def_out")
    parser.add_argument("--stdcall", action="store_true")
    parser.add_argument("--names", action="store_true")
    parser.add_argument("--python")
    parser.add_argument("--json")
    parser.add_argument("--results-page")
    args = parser.parse_args(argv)
    try:
        header = read_header(args.header)
        tables = read_tables(header)
        outputs = []
        if args.def_out:
            outputs.append((args.def_out, def_file(header, args.stdcall)))
        if args.python:
            outputs += [(os.path.join(args.python, "_header.py"), header_module(header, tables)),
                        (os.path.join(args.python, "_failures.py"), failures_module(tables))]
        if args.json:
            outputs.append((args.json, abi_json(header, tables)))
        if args.results_page:
            outputs.append((args.results_page, results_page(tables)))
    except HeaderError as e:
        print("bindgen: %s" % e, file=sys.stderr)
        return 1
    for path, text in outputs:
        _write(path, text)
    if args.names:
        sys.stdout.write(names(header))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
