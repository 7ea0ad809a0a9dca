"""The machine-readable description of the library's interface, for bindings made elsewhere (the
.NET package's P/Invoke layer): every export with its C types and names and calling convention,
the structs and callback types, the enumerations, results, statuses, failure kinds and families."""
import json
from typing import Any, Dict

from def_file import exports
from header import CType, Header
from tables import Entry, Tables

_CONVENTION = {"windows-x86": "stdcall", "other": "cdecl"}


def _type(t: CType) -> Dict[str, Any]:
    found: Dict[str, Any] = {"c": str(t), "base": t.base, "pointers": t.pointers, "const": t.const}
    if t.array is not None:
        found["array"] = t.array
    return found


def _entry(e: Entry) -> Dict[str, Any]:
    found: Dict[str, Any] = {"name": e.name, "value": e.value, "text": e.text}
    if e.kind is not None:
        found["kind"] = e.kind
    return found


def _field(value: object) -> Dict[str, Any]:
    """A list entry's field, saying what it is: a constant's name, a number or a text."""
    if isinstance(value, int):
        return {"number": value}
    return {"text": value} if type(value) is str else {"name": str(value)}


def abi(header: Header, tables: Tables) -> Dict[str, Any]:
    symbols = dict(zip((f.name for f in header.functions), (s for s, _ in exports(header))))
    return {
        "library": "vorlex",
        "version": ".".join(str(header.defines.get("VORLEX_VERSION_" + p, 0)) for p in ("MAJOR", "MINOR", "PATCH")),
        "calling_convention": _CONVENTION,
        "functions": [{
            "name": f.name, "symbol": symbols[f.name], "linkage": "C" if f.c_linkage else "C++",
            "returns": _type(f.returns), "parameters": [{"name": p.name, "type": _type(p.type)} for p in f.params],
            "calling_convention": _CONVENTION, "group": f.group, "line": f.line, "doc": f.doc,
        } for f in header.functions],
        "variables": [{"name": n, "type": _type(t), "linkage": "C" if c else "C++"} for n, t, c in header.variables],
        "structs": [{"name": s.name, "doc": s.doc, "fields": [{"name": f.name, "type": _type(f.type), "doc": f.doc}
                                                                  for f in s.fields]}
                    for s in header.structs.values()],
        "callbacks": [{"name": c.name, "doc": c.doc, "returns": _type(c.returns), "calling_convention": _CONVENTION,
                       "parameters": [{"name": p.name, "type": _type(p.type)} for p in c.params]}
                      for c in header.callbacks.values()],
        "enums": [{"name": e.name, "doc": e.doc, "members": [{"name": m.name, "value": m.value, "doc": m.doc}
                                                             for m in e.members]} for e in header.enums],
        "lists": {l.name: {"doc": l.doc, "entries": [[_field(v) for v in e] for e in l.entries]}
                  for l in header.lists.values()},
        "results": [_entry(e) for e in tables.results],
        "statuses": [_entry(e) for e in tables.statuses],
        "failure_kinds": [_entry(e) for e in tables.kinds],
        "families": [_entry(e) for e in tables.families],
        "card_code_kinds": [{"family": f, "code": c, "kind": k} for f, c, k in tables.card_code_kinds],
    }


def abi_json(header: Header, tables: Tables) -> str:
    return json.dumps(abi(header, tables), indent=1, ensure_ascii=False) + "\n"
