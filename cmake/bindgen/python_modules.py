"""The Python binding's generated modules: _header.py (the ctypes prototypes, structs and callback
types, the result, status and family tables and enumerations) and _failures.py (one exception
class per failure kind, and which result is which kind)."""
from typing import Dict, List

from header import CType, Header, HeaderError
from tables import FAMILY_PREFIX, Tables

_SCALARS = {
    "char": "ctypes.c_char", "signed char": "ctypes.c_byte", "unsigned char": "ctypes.c_ubyte",
    "short": "ctypes.c_short", "unsigned short": "ctypes.c_ushort", "int": "ctypes.c_int",
    "unsigned int": "ctypes.c_uint", "long": "ctypes.c_long", "unsigned long": "ctypes.c_ulong",
    "long long": "ctypes.c_longlong", "unsigned long long": "ctypes.c_ulonglong",
    "float": "ctypes.c_float", "double": "ctypes.c_double",
}
_GENERATED = "Generated from include/vorlex.h at build time (cmake/bindgen); not edited by hand."


def _ctype(header: Header, t: CType, where: str) -> str:
    enum_names = {e.name for e in header.enums if e.name}
    if t.base in header.callbacks:
        if t.pointers:
            raise HeaderError(header.path, 1, "%s: a pointer to a callback type" % where)
        return t.base
    if t.pointers == 0:
        if t.base == "void":
            return "None"
        if t.base in header.structs:
            raise HeaderError(header.path, 1, "%s: a struct passed by value" % where)
        return "ctypes.c_int" if t.base in enum_names else _SCALARS[t.base]
    if t.pointers == 1 and t.base == "char":
        return "ctypes.c_char_p"  # text in, or a text buffer to fill
    if t.pointers == 1 and t.base == "void":
        return "ctypes.c_void_p"
    inner = CType(t.base, t.pointers - 1)
    inner_type = "ctypes.c_void_p" if inner.base == "void" and not inner.pointers else (
        inner.base if inner.base in header.structs and not inner.pointers else _ctype(header, inner, where))
    return "ctypes.POINTER(%s)" % inner_type


def _field_type(header: Header, t: CType, where: str) -> str:
    base = t.base if t.base in header.structs else _ctype(header, CType(t.base), where)
    return "%s * %d" % (base, t.array) if t.array is not None else base


def _docstring(text: str, indent: str) -> str:
    text = text.replace("\\", "\\\\").replace('"""', "'''").strip() or "(no description)"
    lines = text.splitlines()
    if len(lines) == 1:
        return '%s"""%s"""\n' % (indent, lines[0])
    return '%s"""%s\n%s\n%s"""\n' % (indent, lines[0], "\n".join(indent + l if l else "" for l in lines[1:]), indent)


def _comment(text: str) -> str:
    """Text as one comment line."""
    return " ".join(text.split())


def _short(name: str, prefix: str) -> str:
    return name[len(prefix):] if name.startswith(prefix) else name


def header_module(header: Header, tables: Tables) -> str:
    out: List[str] = ['"""The public header\'s tables for the binding. %s"""\n' % _GENERATED,
                      "import ctypes\nimport enum\nfrom typing import Any, Dict, List, Tuple\n\n"]
    version = ".".join(str(header.defines.get("VORLEX_VERSION_" + p, 0)) for p in ("MAJOR", "MINOR", "PATCH"))
    out.append('VERSION = "%s"\n\n' % version)
    public = ["RESULT_CODES", "READER_STATUSES", "Result", "Family"] + [e.name for e in tables.results + tables.statuses]
    out.append("__all__ = [\n%s]\n\n" % "".join('    "%s",\n' % n for n in public))
    for struct in header.structs.values():
        out.append("\nclass %s(ctypes.Structure):\n" % struct.name)
        out.append(_docstring(struct.doc, "    "))
        out.append("    _fields_ = [\n")
        for f in struct.fields:
            out.append('        ("%s", %s),\n' % (f.name, _field_type(header, f.type, "%s.%s" % (struct.name, f.name))))
        out.append("    ]\n\n")
    for cb in header.callbacks.values():
        args = [_ctype(header, cb.returns, cb.name)] + [_ctype(header, p.type, "%s, %s" % (cb.name, p.name))
                                                         for p in cb.params]
        # The library's own convention off 32-bit Windows, where the binding does not run.
        out.append("\n# %s\n%s = ctypes.CFUNCTYPE(%s)\n" % (_comment(cb.doc), cb.name, ", ".join(args)))
    out.append("\n# name: (restype, argtypes) of every C function of the header, in its order.\n")
    out.append("PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {\n")
    for f in header.functions:
        if not f.c_linkage:
            continue  # C++ symbols: not reachable by name through ctypes
        ret = _ctype(header, f.returns, f.name)
        args = [_ctype(header, p.type, "%s, parameter %s" % (f.name, p.name)) for p in f.params]
        out.append('    "%s": (%s, [%s]),\n' % (f.name, ret, ", ".join(args)))
    out.append("}\n\n")
    for title, name, entries in (("The library's own result codes", "RESULT_CODES", tables.results),
                                 ("The reader's statuses", "READER_STATUSES", tables.statuses),
                                 ("The kinds of failure", "FAILURE_KINDS", tables.kinds)):
        out.append("# %s: (name, value, meaning), in the header's order.\n" % title)
        out.append("%s: Tuple[Tuple[str, int, str], ...] = (\n" % name)
        out += ['    ("%s", 0x%02X, %r),\n' % (e.name, e.value, e.text) for e in entries]
        out.append(")\n")
        out += ["%s = 0x%02X\n" % (e.name, e.value) for e in entries]
        out.append("\n")
    out.append("\nclass Result(enum.IntEnum):\n")
    out.append(_docstring("Every result the library names: its own codes and the reader's statuses.\n\n"
                          "Result(code).text is what it means (the library's text); a value the library does not\n"
                          "know is no member (use result_text(code) for any int).", "    "))
    seen: Dict[str, str] = {}
    for e in sorted(tables.results + tables.statuses, key=lambda e: e.value):
        short = _short(_short(e.name, "RESULT_"), "STATUS_")
        if short in seen:
            raise HeaderError(header.path, 1, "%s and %s give Result one name, %s" % (seen[short], e.name, short))
        seen[short] = e.name
        out.append("    %s = 0x%02X  # %s\n" % (short, e.value, _comment(e.text)))
    out.append("\n    @property\n    def text(self) -> str:\n        \"\"\"What the result means.\"\"\"\n"
               "        from ._error import result_text\n        return result_text(self.value)\n\n")
    out.append("\nclass Family(enum.IntEnum):\n")
    out.append(_docstring("Card families whose error codes have texts (the header's VORLEX_FAMILY_... values).", "    "))
    out += ["    %s = %d  # %s\n" % (_short(f.name, FAMILY_PREFIX), f.value, _comment(f.text)) for f in tables.families]
    out.append("\n\n" + "".join("%s = %d\n" % (f.name, f.value) for f in tables.families))
    for e in header.enums:
        if e.name:
            out.append("\n\nclass %s(enum.IntEnum):\n" % e.name)
            out.append(_docstring(e.doc, "    "))
            out += ["    %s = %d%s\n" % (m.name, m.value, "  # " + _comment(m.doc) if m.doc else "") for m in e.members]
    handled = {"VORLEX_RESULT_CODES", "VORLEX_READER_STATUSES", "VORLEX_FAILURE_KINDS"}
    for found in header.lists.values():  # the header's other lists of named values
        if found.name not in handled and found.names_values():
            out.append("\n\n# %s\n" % found.name)
            out += ["%s = %d\n" % (e[0], e[1]) for e in found.entries]
    out.append("\n\n# Card error codes whose kind is not their status's: (family, code): kind.\n")
    out.append("CARD_CODE_KINDS: Dict[Tuple[int, int], int] = {\n")
    out += ["    (%s, 0x%02X): %s,\n" % (fam, code, kind) for fam, code, kind in tables.card_code_kinds]
    out.append("}\n")
    out.append("\n# The kind of each failed result that has one: value: kind.\nRESULT_KINDS: Dict[int, int] = {\n")
    out += ["    %s: %s,\n" % (e.name, e.kind) for e in tables.results + tables.statuses if e.kind]
    out.append("}\n")
    return "".join(out)


def class_name(kind: str) -> str:
    """VORLEX_FAILURE_NO_CARD -> NoCardError."""
    return "".join(w.capitalize() for w in _short(kind, "VORLEX_FAILURE_").split("_")) + "Error"


def failures_module(tables: Tables) -> str:
    out = ['"""One exception class per kind of failure. %s"""\n\n' % _GENERATED,
           "from typing import Dict, Type\n\nfrom ._error import VorlexError\nfrom ._header import ",
           ", ".join(k.name for k in tables.kinds), "\n\n"]
    out.append('__all__ = [%s]\n' % ", ".join('"%s"' % class_name(k.name) for k in tables.kinds))
    for kind in tables.kinds:
        members = [e.name for e in tables.results + tables.statuses if e.kind == kind.name]
        doc = kind.text[0].upper() + kind.text[1:] + "."
        if members:
            doc += "\n\nResults: " + ", ".join(members) + "."
        out.append("\n\nclass %s(VorlexError):\n%s" % (class_name(kind.name), _docstring(doc, "    ")))
    out.append("\n\n# The class of each kind.\nKIND_CLASSES: Dict[int, Type[VorlexError]] = {\n")
    out += ["    %s: %s,\n" % (k.name, class_name(k.name)) for k in tables.kinds]
    out.append("}\n")
    return "".join(out)
