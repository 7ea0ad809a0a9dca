"""The DLL's export list: a module-definition (.def) file naming every export of the header, the C
functions under their plain names and the C++ items under the symbols the toolchain gives them.

With stdcall (32-bit Windows) the functions are named with their decoration, @ and the bytes of
their arguments, so that the import library carries the symbols callers compiled with the header
refer to; the linker's --kill-at strips that decoration from the names the DLL exports."""
from typing import List, Tuple

from header import CType, Function, Header, HeaderError

# Itanium C++ ABI codes of the builtin types.
_CODES = {
    "void": "v", "char": "c", "signed char": "a", "unsigned char": "h", "short": "s", "unsigned short": "t",
    "int": "i", "unsigned int": "j", "long": "l", "unsigned long": "m", "long long": "x",
    "unsigned long long": "y", "float": "f", "double": "d",
}
_EIGHT_BYTES = {"long long", "unsigned long long", "double"}


def _type_code(t: CType) -> str:
    code = _CODES.get(t.base) or "%d%s" % (len(t.base), t.base)
    if t.pointers:
        code = ("K" if t.const else "") + code
        code = "P" * t.pointers + code
    return code


def _argument_bytes(f: Function) -> int:
    """What the arguments take on the 32-bit stack: 4 bytes each, 8 for the 64-bit values."""
    return sum(8 if p.type.base in _EIGHT_BYTES and not p.type.pointers else 4 for p in f.params)


def exports(header: Header, stdcall: bool = False) -> List[Tuple[str, bool]]:
    """[(symbol, is_data)]; the export name is the symbol up to any '@'."""
    found = []
    for f in header.functions:
        symbol = f.name if f.c_linkage else "_Z%d%s%s" % (len(f.name), f.name,
                                                           "".join(_type_code(p.type) for p in f.params) or "v")
        found.append((symbol + ("@%d" % _argument_bytes(f) if stdcall else ""), False))
    for name, _, c_linkage in header.variables:
        found.append((name, True))  # a variable's symbol carries no type, in either linkage
    for name, members in header.classes:
        for member in members:
            if member == "constructor":
                found += [("_ZN%d%sC1Ev" % (len(name), name), False), ("_ZN%d%sC2Ev" % (len(name), name), False)]
            elif member == "copy assignment":
                found.append(("_ZN%d%saSERKS_" % (len(name), name), False))
            else:
                raise HeaderError(header.path, 1, "no export rule for %s's %s" % (name, member))
    return found


def def_file(header: Header, stdcall: bool) -> str:
    lines = ["LIBRARY vorlex.dll", "EXPORTS"]
    lines += ["  %s%s" % (name, " DATA" if data else "") for name, data in exports(header, stdcall)]
    return "\n".join(lines) + "\n"


def names(header: Header) -> str:
    """The export names the DLL must show, one a line."""
    return "".join(name.split("@")[0] + "\n" for name, _ in exports(header))
