"""The header's lists as the bindings use them: results and reader statuses in one value space,
each with its failure kind, the failure kinds, the card families and the card codes of a kind of
their own. Checked here once, so that every output agrees."""
from dataclasses import dataclass
from typing import Dict, List, Optional, Tuple

from header import Header, HeaderError, XList

FAMILY_PREFIX = "VORLEX_FAMILY_"


@dataclass
class Entry:
    name: str
    value: int
    text: str
    kind: Optional[str] = None  # a failure kind's name, or None


@dataclass
class Tables:
    results: List[Entry]    # the library's own codes
    statuses: List[Entry]   # the reader's statuses
    kinds: List[Entry]      # the failure kinds
    families: List[Entry]   # the card families (text: the header's note on each)
    card_code_kinds: List[Tuple[str, int, str]]  # family name, code, kind name


def _list(header: Header, name: str, fields: int) -> XList:
    if name not in header.lists:
        raise HeaderError(header.path, 1, "no list %s(X) in the header" % name)
    found = header.lists[name]
    if len(found.entries[0]) != fields:
        raise HeaderError(header.path, found.line, "%s: entries of %d fields, not %d" % (name, len(found.entries[0]), fields))
    return found


def _named_values(header: Header, name: str, prefix: str) -> List[Entry]:
    found = _list(header, name, 3)
    entries = []
    for (ident, value, text), line in zip(found.entries, found.lines):
        if not isinstance(ident, str) or not ident.startswith(prefix) or not isinstance(value, int) or type(text) is not str:
            raise HeaderError(header.path, line, "%s: write the entry as X(%sNAME, value, \"text\")" % (name, prefix))
        entries.append(Entry(str(ident), value, text))
    return entries


def read_tables(header: Header) -> Tables:
    results = _named_values(header, "VORLEX_RESULT_CODES", "RESULT_")
    statuses = _named_values(header, "VORLEX_READER_STATUSES", "STATUS_")
    kinds = _named_values(header, "VORLEX_FAILURE_KINDS", "VORLEX_FAILURE_")
    by_value: Dict[int, str] = {}
    for entry in results + statuses:
        if entry.value in by_value:
            raise HeaderError(header.path, _line(header, entry.name),
                              "%s has the value of %s: results and statuses share one value space"
                              % (entry.name, by_value[entry.value]))
        by_value[entry.value] = entry.name
    by_name = {e.name: e for e in results + statuses}
    kind_names = {k.name for k in kinds}
    mapping = header.lists.get("VORLEX_RESULT_KINDS")
    for (result, kind), line in zip(mapping.entries if mapping else [], mapping.lines if mapping else []):
        if result not in by_name or kind not in kind_names:
            raise HeaderError(header.path, line, "VORLEX_RESULT_KINDS: %s or %s is not in the lists" % (result, kind))
        if by_name[str(result)].kind is not None:
            raise HeaderError(header.path, line, "VORLEX_RESULT_KINDS: %s has a kind already" % result)
        by_name[str(result)].kind = str(kind)
    families = []
    for enum in header.enums:
        if enum.members[0].name.startswith(FAMILY_PREFIX) and enum.name is None:
            families = [Entry(m.name, m.value, m.doc) for m in enum.members]
    if not families:
        raise HeaderError(header.path, 1, "no enumeration of the VORLEX_FAMILY_... card families")
    family_names = {f.name for f in families}
    card_codes = []
    listed = header.lists.get("VORLEX_CARD_CODE_KINDS")
    for entry, line in zip(listed.entries if listed else [], listed.lines if listed else []):
        if len(entry) != 3 or entry[0] not in family_names or not isinstance(entry[1], int) or entry[2] not in kind_names:
            raise HeaderError(header.path, line, "VORLEX_CARD_CODE_KINDS: write the entry as X(VORLEX_FAMILY_..., code, VORLEX_FAILURE_...)")
        card_codes.append((str(entry[0]), int(entry[1]), str(entry[2])))
    return Tables(results, statuses, kinds, families, card_codes)


def _line(header: Header, name: str) -> int:
    for found in header.lists.values():
        for entry, line in zip(found.entries, found.lines):
            if entry[0] == name:
                return line
    return 1
