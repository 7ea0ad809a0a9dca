"""Reads the public header's lists into one model: the exports with their full signatures, the
structs and callback types they take, the enumerations, and the X(...) lists (result codes, reader
statuses, failure kinds, ...). Everything the bindings and the DLL's export list are made from.

Anything the reader cannot place fails with HeaderError naming the header's line, so that a
declaration the bindings would get wrong stops the build instead.
"""
import ast
import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple


class HeaderError(Exception):
    def __init__(self, path: str, line: int, message: str) -> None:
        super().__init__("%s:%d: %s" % (path, line, message))


# Words a C type is made of; struct, enum and typedef names the header declares join them.
_BASE_WORDS = {"void", "char", "short", "int", "long", "float", "double", "signed", "unsigned"}
_BASE_TYPES = {
    "void", "char", "signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int",
    "long", "unsigned long", "long long", "unsigned long long", "float", "double",
}
_SPELLINGS = {"short int": "short", "unsigned short int": "unsigned short", "unsigned": "unsigned int",
              "signed": "int", "signed int": "int", "long int": "long", "unsigned long int": "unsigned long",
              "long long int": "long long", "unsigned long long int": "unsigned long long", "signed short": "short",
              "signed long": "long", "signed long long": "long long"}


@dataclass
class CType:
    base: str            # "unsigned char", "VorlexCardEvent", "VorlexEventCallback"
    pointers: int = 0
    const: bool = False  # the pointee (or the value) is const
    array: Optional[int] = None  # a struct field's element count

    def __str__(self) -> str:
        return ("const " if self.const else "") + self.base + "*" * self.pointers


@dataclass
class Param:
    name: str
    type: CType
    doc: str = ""  # a struct field's trailing note


@dataclass
class Function:
    name: str
    returns: CType
    params: List[Param]
    c_linkage: bool
    line: int
    group: Optional[str]
    doc: str = ""


@dataclass
class Member:
    name: str
    value: int
    doc: str = ""


@dataclass
class Enum:
    name: Optional[str]
    members: List[Member]
    line: int
    doc: str = ""


@dataclass
class Struct:
    name: str
    fields: List[Param]
    line: int
    doc: str = ""


@dataclass
class Callback:
    name: str
    returns: CType
    params: List[Param]
    line: int
    doc: str = ""


@dataclass
class XList:
    name: str
    entries: List[Tuple[object, ...]]  # ints, strings, and identifiers as str
    lines: List[int]
    line: int
    doc: str = ""

    def names_values(self) -> bool:
        """Whether the entries are X(NAME, value, "text"): each names a constant."""
        return all(len(e) == 3 and isinstance(e[0], _Id) and isinstance(e[1], int) and type(e[2]) is str
                   for e in self.entries)


@dataclass
class Header:
    path: str
    functions: List[Function] = field(default_factory=list)
    variables: List[Tuple[str, CType, bool]] = field(default_factory=list)  # name, type, C linkage
    classes: List[Tuple[str, List[str]]] = field(default_factory=list)      # name, member kinds
    enums: List[Enum] = field(default_factory=list)
    structs: Dict[str, Struct] = field(default_factory=dict)
    callbacks: Dict[str, Callback] = field(default_factory=dict)
    lists: Dict[str, XList] = field(default_factory=dict)
    defines: Dict[str, int] = field(default_factory=dict)
    constants: Dict[str, int] = field(default_factory=dict)  # every enumerator and list entry's value

    def enum_named(self, name: str) -> Enum:
        for e in self.enums:
            if e.name == name:
                return e
        raise KeyError(name)


@dataclass
class _Token:
    text: str
    kind: str  # "id", "num", "str", "op"
    pos: int


_TOKEN = re.compile(r'\s*(?:(?P<id>[A-Za-z_]\w*)|(?P<num>0[xX][0-9A-Fa-f]+[uUlL]*|\d+[uUlL]*)'
                    r'|(?P<str>"(?:[^"\\\n]|\\.)*")|(?P<op><<|>>|::|[-+*/%&|^~!()\[\]{};,=<>:.?]))')


class _Reader:
    def __init__(self, path: str, text: str) -> None:
        self.path = path
        self.text = text
        self.header = Header(path)
        self.docs: List[Tuple[int, int, str]] = []  # start, end, text of each /** */ comment
        self.code = self._blank_comments(text)
        self.groups: List[Tuple[int, str]] = [(m.start(), m.group(1)) for m in
                                              re.finditer(r"\\defgroup\s+(\w+)", text)]

    def line(self, pos: int) -> int:
        return self.text.count("\n", 0, pos) + 1

    def fail(self, pos: int, message: str) -> None:
        raise HeaderError(self.path, self.line(pos), message)

    def _blank_comments(self, text: str) -> str:
        """The text with every comment replaced by spaces (newlines kept, so positions hold)."""
        out = list(text)
        i, n = 0, len(text)
        while i < n:
            c = text[i]
            if c == '"' or c == "'":
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                i = j + 1
            elif text.startswith("/*", i):
                j = text.find("*/", i + 2)
                if j < 0:
                    self.fail(i, "comment without its end")
                if text.startswith("/**", i) and not text.startswith("/**/", i):
                    self.docs.append((i, j + 2, _doc_text(text[i + 3:j])))
                for k in range(i, j + 2):
                    if out[k] != "\n":
                        out[k] = " "
                i = j + 2
            elif text.startswith("//", i):
                j = text.find("\n", i)
                j = n if j < 0 else j
                for k in range(i, j):
                    out[k] = " "
                i = j
            else:
                i += 1
        return "".join(out)

    def doc_before(self, pos: int) -> str:
        """The doc comment right before pos (only blanks between), else ""."""
        best = ""
        for start, end, doc in self.docs:
            if end <= pos and not self.code[end:pos].strip() and not doc.startswith("<"):
                best = doc
        return best

    def doc_after(self, pos: int) -> str:
        """A member's trailing /**< ... */ on its line."""
        eol = self.text.find("\n", pos)
        for start, end, doc in self.docs:
            if pos <= start < eol and doc.startswith("<"):
                return doc[1:].strip()
        return ""

    def group_at(self, pos: int) -> Optional[str]:
        found = None
        for start, name in self.groups:
            if start < pos:
                found = name
        return found

    def tokens(self, start: int, end: int) -> List[_Token]:
        found = []
        i = start
        while i < end:
            m = _TOKEN.match(self.code, i, end)
            if not m:
                if self.code[i:end].strip():
                    self.fail(i + len(self.code[i:end]) - len(self.code[i:end].lstrip()),
                              "cannot read '%s'" % self.code[i:end].strip().split()[0])
                break
            kind = m.lastgroup or "op"
            found.append(_Token(m.group(kind), kind, m.start(kind)))
            i = m.end()
        return found

    # ---- the preprocessor's part: the X(...) lists, the defines, the C++-only regions ----

    def read(self) -> Header:
        code = self.code
        c_text = list(code)
        cplusplus: List[bool] = []  # per open #if: whether it is #ifdef __cplusplus
        self.cpp_only: List[Tuple[int, int]] = []
        cpp_start = -1
        start = 0
        while start < len(code):
            end = code.find("\n", start) + 1 or len(code)
            if not code[start:end].lstrip().startswith("#"):
                start = end
                continue
            while code[start:end].rstrip().endswith("\\") and end < len(code):  # continued lines
                end = code.find("\n", end) + 1 or len(code)
            directive = code[start:end]
            for k in range(start, end):
                if c_text[k] != "\n":
                    c_text[k] = " "
            words = directive.replace("#", " # ", 1).split()[1:]
            head = words[0] if words else ""
            if head in ("if", "ifdef", "ifndef"):
                cplusplus.append(head == "ifdef" and words[1:2] == ["__cplusplus"])
                if cplusplus[-1]:
                    cpp_start = start
            elif head in ("else", "elif") and cplusplus and cplusplus[-1]:
                cplusplus[-1] = False
                self.cpp_only.append((cpp_start, start))
            elif head == "endif":
                if not cplusplus:
                    self.fail(start, "#endif without its #if")
                if cplusplus.pop():
                    self.cpp_only.append((cpp_start, start))
            elif head == "define":
                self._define(start, directive)
            start = end
        self.code = "".join(c_text)
        self._declarations()
        return self.header

    def _define(self, start: int, directive: str) -> None:
        m = re.match(r"\s*#\s*define\s+(\w+)(\(X\))?\s*(.*)", directive, re.S)
        if not m:
            self.fail(start, "cannot read the #define")
        name, is_list, body = m.group(1), m.group(2), m.group(3)
        if is_list:
            self._x_list(start, name, start + m.start(3))
        elif re.fullmatch(r"VORLEX_VERSION_\w+", name) and not re.fullmatch(r"\d+\s*", body):
            self.fail(start, "%s is not a number" % name)
        else:  # a constant a size or a value may name
            value = re.fullmatch(r"\(?\s*(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*\s*\)?\s*", body)
            if value:
                self.header.defines[name] = self.header.constants[name] = int(value.group(1), 0)

    def _x_list(self, start: int, name: str, body: int) -> None:
        end = body
        while True:  # the continued lines of the define
            end = self.code.find("\n", end) + 1 or len(self.code)
            if not self.code[body:end].rstrip().endswith("\\") or end >= len(self.code):
                break
        toks = self._list_tokens(body, end)
        entries, lines = [], []
        i = 0
        while i < len(toks):
            t = toks[i]
            if t.text != "X" or i + 1 >= len(toks) or toks[i + 1].text != "(":
                self.fail(t.pos, "%s: expected an entry X(...), found '%s'" % (name, t.text))
            args: List[object] = []
            j = i + 2
            current: Optional[object] = None
            while True:
                if j >= len(toks):
                    self.fail(t.pos, "%s: the entry has no closing parenthesis" % name)
                a = toks[j]
                if a.text in (",", ")"):
                    if current is None:
                        self.fail(a.pos, "%s: an empty field" % name)
                    args.append(current)
                    current = None
                    j += 1
                    if a.text == ")":
                        break
                    continue
                if a.kind == "str":
                    text_value = ast.literal_eval(a.text)
                    if current is not None and (not isinstance(current, str) or isinstance(current, _Id)):
                        self.fail(a.pos, "%s: a field of more than one value" % name)
                    current = (current or "") + text_value  # adjacent literals join
                elif current is not None:
                    self.fail(a.pos, "%s: a field of more than one value ('%s')" % (name, a.text))
                elif a.kind == "num":
                    current = _number(a.text)
                elif a.kind == "id":
                    current = _Id(a.text)
                else:
                    self.fail(a.pos, "%s: cannot read '%s' in an entry" % (name, a.text))
                j += 1
            entries.append(tuple(args))
            lines.append(self.line(t.pos))
            i = j
        if not entries:
            self.fail(start, "%s: an empty list" % name)
        if len({len(e) for e in entries}) != 1:
            self.fail(start, "%s: entries with different numbers of fields" % name)
        self.header.lists[name] = XList(name, entries, lines, self.line(start), self.doc_before(start))
        if self.header.lists[name].names_values():
            for entry in entries:
                self.header.constants[str(entry[0])] = int(entry[1])

    def _list_tokens(self, body: int, end: int) -> List[_Token]:
        found = []
        pos = body
        for raw in self.code[body:end].splitlines(True):
            text = raw.rstrip()
            if text.endswith("\\"):
                text = text[:-1]
            found += self.tokens(pos, pos + len(text))
            pos += len(raw)
        return found

    # ---- the C declarations ----

    def _declarations(self) -> None:
        toks = self.tokens(0, len(self.code))
        i = 0
        while i < len(toks):
            j, depth = i, 0
            while j < len(toks):
                if toks[j].text == "{":
                    depth += 1
                elif toks[j].text == "}":
                    depth -= 1
                elif toks[j].text == ";" and depth == 0:
                    break
                j += 1
            if j >= len(toks):
                self.fail(toks[i].pos, "declaration without its ';'")
            self._statement(toks[i:j])
            i = j + 1

    def _in_cpp(self, pos: int) -> bool:
        return any(a <= pos < b for a, b in self.cpp_only)

    def _statement(self, s: List[_Token]) -> None:
        words = [t.text for t in s]
        at = s[0].pos
        if words[0] == "typedef":
            self._typedef(s)
        elif words[0] == "enum":
            self._enum(s, None)
        elif words[0] == "struct" and "{" in words:
            self._struct(s[1:], None, at)
        elif words[0] == "class":
            self._class(s)
        elif words[0] == "extern" and "VORLEX_API" in words:
            if "(" in words:
                self.fail(at, "cannot read the export '%s'" % " ".join(words))
            rest = [w for w in s[1:] if w.text not in ("VORLEX_API", "VORLEX_C")]
            param = self._param(rest, "the variable")
            self.header.variables.append((param.name, param.type, not self._in_cpp(at)))
        elif "VORLEX_API" in words:
            self._function(s)
        else:
            self.fail(at, "cannot read the declaration '%s'" % " ".join(words[:8]))

    def _function(self, s: List[_Token]) -> None:
        at = s[0].pos
        words = [t.text for t in s]
        if "VORLEX_CALL" not in words:
            self.fail(at, "an export without VORLEX_CALL: '%s'" % " ".join(words[:8]))
        call = words.index("VORLEX_CALL")
        head = [t for t in s[:call] if t.text not in ("VORLEX_C", "VORLEX_API")]
        c_linkage = "VORLEX_C" in words[:call]
        if c_linkage != (not self._in_cpp(at)):
            self.fail(at, "an export marked VORLEX_C must be outside the C++-only part, and only those")
        if len(s) < call + 4 or s[call + 1].kind != "id" or s[call + 2].text != "(" or s[-1].text != ")":
            self.fail(at, "cannot read the prototype '%s'" % " ".join(words))
        name = s[call + 1].text
        returns = self._type(head, "the return type of " + name, at)
        params = self._params(s[call + 3:-1], name, at)
        self.header.functions.append(Function(name, returns, params, c_linkage, self.line(at),
                                              self.group_at(at), self.doc_before(at)))

    def _params(self, s: List[_Token], owner: str, at: int) -> List[Param]:
        if [t.text for t in s] in ([], ["void"]):
            return []
        params, part = [], []
        for t in s + [_Token(",", "op", s[-1].pos)]:
            if t.text == ",":
                if not part:
                    self.fail(t.pos, "%s: an empty parameter" % owner)
                params.append(self._param(part, owner))
                part = []
            else:
                part.append(t)
        names = [p.name for p in params]
        if len(set(names)) != len(names):
            self.fail(at, "%s: two parameters of one name" % owner)
        return params

    def _param(self, s: List[_Token], owner: str) -> Param:
        array = None
        if len(s) >= 4 and s[-1].text == "]" and s[-3].text == "[":
            array = self._value(s[-2])
            s = s[:-3]
        if len(s) < 2 or s[-1].kind != "id" or s[-1].text in _BASE_WORDS or s[-1].text == "const":
            self.fail(s[0].pos, "%s: a parameter without a name: '%s'" % (owner, " ".join(t.text for t in s)))
        ctype = self._type(s[:-1], "%s, parameter %s" % (owner, s[-1].text), s[0].pos)
        ctype.array = array
        return Param(s[-1].text, ctype)

    def _type(self, s: List[_Token], what: str, at: int) -> CType:
        words = [t.text for t in s]
        pointers = 0
        while words and words[-1] == "*":
            pointers += 1
            words.pop()
        const = False
        if words and words[0] == "const":
            const = True
            words = words[1:]
        if words[:1] in (["struct"], ["enum"]):
            words = words[1:]
        if "*" in words or "const" in words or not words:
            self.fail(at, "%s: a type the bindings cannot take: '%s'" % (what, " ".join(t.text for t in s)))
        base = " ".join(words)
        base = _SPELLINGS.get(base, base)
        known = (base in _BASE_TYPES or base in self.header.structs or base in self.header.callbacks
                 or any(e.name == base for e in self.header.enums))
        if not known:
            self.fail(at, "%s: unknown type '%s'" % (what, " ".join(t.text for t in s)))
        return CType(base, pointers, const)

    def _value(self, t: _Token) -> int:
        if t.kind == "num":
            return _number(t.text)
        if t.text in self.header.constants:
            return self.header.constants[t.text]
        self.fail(t.pos, "'%s' is no number or known constant" % t.text)
        return 0

    def _body(self, s: List[_Token], at: int) -> Tuple[List[_Token], List[_Token], List[_Token]]:
        """(before '{', inside, after '}')."""
        words = [t.text for t in s]
        if "{" not in words or "}" not in words:
            self.fail(at, "cannot read the body of '%s'" % " ".join(words[:6]))
        a = words.index("{")
        b = len(words) - 1 - words[::-1].index("}")
        return s[:a], s[a + 1:b], s[b + 1:]

    def _enum(self, s: List[_Token], typedef_name: Optional[str]) -> None:
        at = s[0].pos
        before, inside, after = self._body(s, at)
        name = before[1].text if len(before) > 1 else typedef_name
        if len(before) > 2 or [t.text for t in after] not in ([], [typedef_name] if typedef_name else []):
            self.fail(at, "cannot read the enum '%s'" % " ".join(t.text for t in s[:6]))
        if typedef_name and name != typedef_name:
            self.fail(at, "typedef enum %s {...} %s: the names differ" % (name, typedef_name))
        members: List[Member] = []
        from_list: Optional[XList] = None
        value = -1
        part: List[_Token] = []
        for t in inside + [_Token(",", "op", at)]:
            if t.text != ",":
                part.append(t)
                continue
            if len(part) >= 4 and part[1].text == "(" and part[0].text in self.header.lists and part[3].text == ")":
                from_list = self.header.lists[part[0].text]  # enumerators made from a list, each ending in ','
                part = part[4:]
            if part and part[0].kind == "id":
                if len(part) > 1 and part[1].text != "=":
                    self.fail(part[0].pos, "cannot read the enumerator '%s'" % " ".join(p.text for p in part))
                value = self._expression(part[2:]) if len(part) > 1 else value + 1
                if not from_list:
                    members.append(Member(part[0].text, value, self.doc_after(part[0].pos)))
                self.header.constants[part[0].text] = value
            elif part:
                self.fail(part[0].pos, "cannot read the enumerator '%s'" % " ".join(p.text for p in part))
            part = []
        if from_list:
            if not name:
                return  # its constants are the list's
            # The list's entries are the enumerators; what follows them only closes the list.
            if not from_list.names_values():
                self.fail(at, "enum %s: its list %s has no X(NAME, value, \"text\") entries" % (name, from_list.name))
            members = [Member(str(e[0]), int(e[1]), str(e[2])) for e in from_list.entries]
        if not members:
            self.fail(at, "an enum without enumerators")
        self.header.enums.append(Enum(name, members, self.line(at), self.doc_before(at)))

    def _expression(self, s: List[_Token]) -> int:
        if not s:
            self.fail(0, "an enumerator without its value")
        pieces = []
        for t in s:
            if t.kind == "num":
                pieces.append(str(_number(t.text)))
            elif t.kind == "id":
                pieces.append(str(self._value(t)))
            elif t.text in ("|", "&", "<<", ">>", "+", "-", "~", "(", ")", "^", "*"):
                pieces.append(t.text)
            else:
                self.fail(t.pos, "cannot read the value '%s'" % " ".join(x.text for x in s))
        try:
            tree = ast.parse(" ".join(pieces), mode="eval")
            value = eval(compile(tree, "<enum>", "eval"), {"__builtins__": {}}, {})
        except (SyntaxError, ValueError, TypeError, ZeroDivisionError):
            self.fail(s[0].pos, "cannot read the value '%s'" % " ".join(x.text for x in s))
        return int(value)

    def _struct(self, s: List[_Token], typedef_name: Optional[str], at: int) -> None:
        before, inside, after = self._body(s, at)
        name = before[0].text if before else typedef_name
        if (len(before) > 1 or not name or [t.text for t in after] not in ([], [typedef_name] if typedef_name else [])
                or (typedef_name and name != typedef_name)):
            self.fail(at, "cannot read the struct (write it as typedef struct Name {...} Name;)")
        fields, part = [], []
        for t in inside:
            if t.text == ";":
                if part:
                    fields.append(self._param(part, "struct " + str(name)))
                    fields[-1].doc = self.doc_after(part[-1].pos)
                part = []
            else:
                part.append(t)
        if part or not fields:
            self.fail(at, "struct %s: a field without its ';', or no field" % name)
        for f in fields:
            if f.type.pointers or f.type.base in self.header.callbacks:
                self.fail(at, "struct %s: field %s: a pointer in a struct the bindings copy" % (name, f.name))
        self.header.structs[str(name)] = Struct(str(name), fields, self.line(at), self.doc_before(at))

    def _typedef(self, s: List[_Token]) -> None:
        at = s[0].pos
        words = [t.text for t in s]
        if len(words) > 2 and words[1] == "struct" and "{" in words:
            self._struct(s[2:], words[-1], at)
        elif len(words) > 2 and words[1] == "enum" and "{" in words:
            self._enum(s[1:], words[-1])
        elif "(" in words:  # typedef RET (VORLEX_CALL *Name)(params);
            open1 = words.index("(")
            if len(words) < open1 + 6 or words[open1 + 1:open1 + 5] != ["VORLEX_CALL", "*", words[open1 + 3], ")"] or words[open1 + 5] != "(":
                self.fail(at, "cannot read the callback type (write it as typedef RET (VORLEX_CALL *Name)(...);)")
            name = words[open1 + 3]
            returns = self._type(s[1:open1], "the return type of " + name, at)
            if words[-1] != ")":
                self.fail(at, "callback type %s: cannot read its parameters" % name)
            params = self._params(s[open1 + 6:-1], name, at)
            self.header.callbacks[name] = Callback(name, returns, params, self.line(at), self.doc_before(at))
        else:
            self.fail(at, "cannot read the typedef '%s'" % " ".join(words[:8]))

    def _class(self, s: List[_Token]) -> None:
        at = s[0].pos
        before, inside, _ = self._body(s, at)
        if [t.text for t in before[:2]] != ["class", "VORLEX_API"] or len(before) != 3:
            self.fail(at, "cannot read the exported class")
        name = before[2].text
        members, part = [], []
        for t in inside:
            if t.text == ";":
                text = " ".join(p.text for p in part)
                if text == "%s ( )" % name:
                    members.append("constructor")
                elif text == "%s & operator = ( const %s & )" % (name, name):
                    members.append("copy assignment")
                else:
                    self.fail(part[0].pos if part else at, "no export rule for the member '%s'" % text)
                part = []
            elif t.text == ":" and part and part[-1].text in ("public", "private", "protected"):
                part = []
            else:
                part.append(t)
        self.header.classes.append((name, members))


class _Id(str):
    """An identifier in a list entry (a constant's name), as against a string."""


def _number(text: str) -> int:
    return int(text.rstrip("uUlL"), 0)


def _doc_text(raw: str) -> str:
    lines = [re.sub(r"^\s*\*? ?", "", line) for line in raw.splitlines()]
    return "\n".join(lines).strip()


def read_header(path: str) -> Header:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return _Reader(path, text).read()


def read_text(path: str, text: str) -> Header:
    return _Reader(path, text).read()
