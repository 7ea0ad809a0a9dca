#!/usr/bin/env python3
"""The DLL's export list, read from the one list of exports: the declarations in include/vorlex.h.

Writes a module-definition (.def) file: every extern "C" function under its plain name, and the C++
items (the functions, the variable and the class members declared without extern "C") under the
symbols the toolchain gives them. With --names it prints the export names the DLL must show, one a
line, for the test that compares them with the DLL's export table.

With --stdcall (32-bit Windows) the .def names the functions with their stdcall decoration, @ and
the bytes of their arguments, so that the import library carries the symbols callers compiled with
the header refer to; the linker's --kill-at strips that decoration from the names the DLL exports.

usage: export_list.py HEADER (--def OUT.def [--stdcall] | --names)
"""
import re
import sys

# Itanium C++ ABI codes of the parameter types the C++ exports use.
_TYPE_CODES = {
    "void": "v", "int": "i", "unsigned int": "j", "unsigned char": "h", "char": "c",
    "unsigned char*": "Ph", "int*": "Pi", "char*": "Pc", "const char*": "PKc",
}


def _argument_bytes(params):
    """Every parameter of the exports is an int, an unsigned int or a pointer: 4 bytes on the stack."""
    return 4 * len([p for p in params.split(",") if p.strip() not in ("", "void")])


def _mangled_function(name, params):
    codes = []
    for param in params.split(","):
        param = re.sub(r"\s*\*\s*", "* ", " ".join(param.split())).strip()
        if param in ("", "void"):
            continue
        ptype = param.rsplit(" ", 1)[0] if not param.endswith("*") else param
        if ptype not in _TYPE_CODES:
            sys.exit("export_list.py: no C++ symbol rule for parameter type '%s' of %s" % (ptype, name))
        codes.append(_TYPE_CODES[ptype])
    return "_Z%d%s%s" % (len(name), name, "".join(codes) or "v")


def exports(text, stdcall=False):
    """[(symbol, is_data)] in header order; the export name is the symbol up to any '@'."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)  # the macros that define VORLEX_API
    found = []
    for m in re.finditer(r"(VORLEX_C\s+)?VORLEX_API\b([^;{]*)([;{])", text):
        is_c, body, end = m.group(1), " ".join(m.group(2).split()), m.group(3)
        if end == "{":  # class VORLEX_API Name { members };
            cls = re.match(r"^(\w+)$", body)
            if not text[m.start() - 6:m.start()].endswith("class ") or not cls:
                sys.exit("export_list.py: cannot read the exported class at '%s'" % body)
            name = cls.group(1)
            members = text[m.end():text.index("};", m.end())]
            for member in re.findall(r"[^;]+;", members):
                member = " ".join(member.split())
                if member in ("public:", ""):
                    continue
                member = member.replace("public: ", "")
                if member == "%s();" % name:
                    found += [("_ZN%d%sC1Ev" % (len(name), name), False), ("_ZN%d%sC2Ev" % (len(name), name), False)]
                elif member == "%s& operator=(const %s&);" % (name, name):
                    found.append(("_ZN%d%saSERKS_" % (len(name), name), False))
                else:
                    sys.exit("export_list.py: no C++ symbol rule for member '%s'" % member)
            continue
        func = re.search(r"VORLEX_CALL\s+(\w+)\s*\(([^)]*)\)$", body)
        if func:
            name, params = func.groups()
            symbol = name if is_c else _mangled_function(name, params)
            found.append((symbol + ("@%d" % _argument_bytes(params) if stdcall else ""), False))
            continue
        var = re.match(r"^[\w\s\*]+?\b(\w+)$", body)
        if var and text[m.start() - 7:m.start()] == "extern ":
            found.append((var.group(1), True))  # a variable's symbol carries no type
            continue
        sys.exit("export_list.py: cannot read the export '%s'" % body)
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        listed = exports(f.read(), stdcall="--stdcall" in sys.argv)
    if sys.argv[2] == "--names":
        print("\n".join(name.split("@")[0] for name, _ in listed))
        return
    lines = ["LIBRARY vorlex.dll", "EXPORTS"]
    lines += ["  %s%s" % (name, " DATA" if data else "") for name, data in listed]
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
