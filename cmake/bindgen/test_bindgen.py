"""The generator against the header of this tree, the library built from it, and headers made
wrong on purpose. ctest runs it as `bindgen` (VORLEX_LIBRARY: the shared library of the build)."""
import ctypes
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from abi_json import abi  # noqa: E402
from def_file import def_file  # noqa: E402
from header import HeaderError, read_header, read_text  # noqa: E402
from python_modules import header_module  # noqa: E402
from tables import read_tables  # noqa: E402

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "vorlex.h")
with open(HEADER, encoding="utf-8") as _f:
    TEXT = _f.read()

# Exports of the shapes the card monitor and the NDEF codec bring: a struct, a callback type,
# enumerations, void*, text buffers and const bytes.
COMING = """
/** Families a card monitor watches. */
typedef enum VorlexWatchFamily {
  VORLEX_WATCH_ISO15693 = 1 << 0, /**< ISO15693 tags,
                                        a note of two lines */
  VORLEX_WATCH_ISO14443A = 1 << 1,
  VORLEX_WATCH_ALL = VORLEX_WATCH_ISO15693 | VORLEX_WATCH_ISO14443A
} VorlexWatchFamily;
/** What happened, one X(name, value, text) entry each. */
#define VORLEX_EVENT_KINDS(X) \
  X(VORLEX_EVENT_ARRIVED, 1, "a card came") \
  X(VORLEX_EVENT_LEFT, 2, "the card went")
/** What happened. */
typedef enum VorlexEventKind {
#define VORLEX_EVENT_ENUM(name, value, text) name = value,
  VORLEX_EVENT_KINDS(VORLEX_EVENT_ENUM)
#undef VORLEX_EVENT_ENUM
  VORLEX_EVENT_KINDS_END = -1
} VorlexEventKind;
/** The longest UID. */
#define VORLEX_MAX_UID 10
/** One card event. */
typedef struct VorlexCardEvent {
  unsigned int Sequence; /**< counts every event */
  int Kind;
  unsigned char Uid[VORLEX_MAX_UID];
  int UidLength;
  unsigned long long TimeMs;
} VorlexCardEvent;
/** Called for each event. */
typedef void (VORLEX_CALL *VorlexEventCallback)(const VorlexCardEvent* Event, void* Context);
VORLEX_C VORLEX_API int VORLEX_CALL StartCardMonitor(int port, int Families, int IntervalMs, int MissesToLeave,
                                                     VorlexEventCallback Callback, void* Context);
VORLEX_C VORLEX_API int VORLEX_CALL WaitCardEvent(int port, VorlexCardEvent* Event, int TimeoutMs);
VORLEX_C VORLEX_API const char* VORLEX_CALL GetEventKindName(VorlexEventKind Kind);
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_DecodeUri(const unsigned char* Record, int RecordLen, char* Uri,
                                                   int UriSize, int* UriLen);
"""


def _with(snippet: str) -> str:
    """The header with snippet declared before its closing #endif."""
    at = TEXT.rindex("#endif")
    return TEXT[:at] + snippet + TEXT[at:]


def _line_of(text: str, fragment: str) -> int:
    return text[:text.index(fragment)].count("\n") + 1


class DefTest(unittest.TestCase):
    def test_the_def_names_what_the_library_exports(self):
        # The Linux build exports what the header marks, under the same Itanium names mingw gives
        # the C++ items: the .def must list exactly those (the library's std:: template leftovers aside).
        library = os.environ["VORLEX_LIBRARY"]
        nm = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True)
        exported = {line.split()[-1] for line in nm.stdout.splitlines()}
        ours = {s for s in exported if not re.match(r"_Z(ZN|N|TI|TS|TV)?St", s)}
        listed = {line.split()[0] for line in def_file(read_header(HEADER), False).splitlines()[2:]}
        self.assertEqual(listed, ours)

    def test_stdcall_names_carry_their_argument_bytes(self):
        listed = def_file(read_text("h", _with(COMING)), True)
        for name in ("  StartCardMonitor@24\n", "  Ndef_DecodeUri@20\n", "  GetLibraryVersion@0\n",
                     "  _Z6GetCRCPhi@8\n", "  nVorlex DATA\n"):
            self.assertIn(name, listed)


class ShapesTest(unittest.TestCase):
    def test_struct_callback_enum_and_buffer_types_reach_python_and_json(self):
        header = read_text("h", _with(COMING))
        tables = read_tables(header)
        module: dict = {}
        exec(compile(header_module(header, tables), "_header.py", "exec"), module)
        event = module["VorlexCardEvent"]
        self.assertEqual([(n, t) for n, t in event._fields_],
                         [("Sequence", ctypes.c_uint), ("Kind", ctypes.c_int), ("Uid", ctypes.c_ubyte * 10),
                          ("UidLength", ctypes.c_int), ("TimeMs", ctypes.c_ulonglong)])
        callback = module["VorlexEventCallback"]
        self.assertEqual(callback._argtypes_, (ctypes.POINTER(event), ctypes.c_void_p))
        self.assertIsNone(callback._restype_)
        prototypes = module["PROTOTYPES"]
        self.assertEqual(prototypes["StartCardMonitor"], (ctypes.c_int, [ctypes.c_int] * 4 + [callback, ctypes.c_void_p]))
        self.assertEqual(prototypes["WaitCardEvent"], (ctypes.c_int, [ctypes.c_int, ctypes.POINTER(event), ctypes.c_int]))
        self.assertEqual(prototypes["Ndef_DecodeUri"][1], [ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int, ctypes.c_char_p,
                                                           ctypes.c_int, ctypes.POINTER(ctypes.c_int)])
        self.assertEqual(dict(module["VorlexWatchFamily"].__members__),
                         {"VORLEX_WATCH_ISO15693": 1, "VORLEX_WATCH_ISO14443A": 2, "VORLEX_WATCH_ALL": 3})
        self.assertEqual(dict(module["VorlexEventKind"].__members__), {"VORLEX_EVENT_ARRIVED": 1, "VORLEX_EVENT_LEFT": 2})
        self.assertEqual(module["VORLEX_EVENT_LEFT"], 2)
        self.assertEqual(prototypes["GetEventKindName"], (ctypes.c_char_p, [ctypes.c_int]))

        described = json.loads(json.dumps(abi(header, tables)))
        monitor = next(f for f in described["functions"] if f["name"] == "StartCardMonitor")
        self.assertEqual([(p["name"], p["type"]["c"]) for p in monitor["parameters"]][-2:],
                         [("Callback", "VorlexEventCallback"), ("Context", "void*")])
        self.assertEqual(described["callbacks"][0]["parameters"][0]["type"],
                         {"c": "const VorlexCardEvent*", "base": "VorlexCardEvent", "pointers": 1, "const": True})
        self.assertEqual(described["structs"][0]["fields"][2]["type"]["array"], 10)
        self.assertEqual(described["structs"][0]["fields"][0]["doc"], "counts every event")
        self.assertEqual(described["lists"]["VORLEX_EVENT_KINDS"]["entries"][1],
                         [{"name": "VORLEX_EVENT_LEFT"}, {"number": 2}, {"text": "the card went"}])
        # The snippet's enum comes after the header's own of that name.
        kinds = [e for e in described["enums"] if e["name"] == "VorlexEventKind"][-1]
        self.assertEqual([m["doc"] for m in kinds["members"]], ["a card came", "the card went"])


class MalformedTest(unittest.TestCase):
    CASES = [
        # (what, the text put in, the fragment whose line the error names, what the error says)
        ("unknown type", "VORLEX_C VORLEX_API int VORLEX_CALL Ndef_Bad(size_t n, int port);",
         "Ndef_Bad", "unknown type 'size_t'"),
        ("parameter without a name", "VORLEX_C VORLEX_API int VORLEX_CALL Ndef_Bad(const unsigned char*, int port);",
         "Ndef_Bad", "without a name"),
        ("no calling convention", "VORLEX_C VORLEX_API int Ndef_Bad(int port);", "Ndef_Bad", "without VORLEX_CALL"),
        ("pointer in a struct", "typedef struct Ev {\n  int Kind;\n  unsigned char* Uid;\n} Ev;", "typedef struct Ev",
         "a pointer in a struct"),
        ("callback of another shape", "typedef void (*Cb)(int Kind);", "typedef void (*Cb)", "callback type"),
        ("unknown enumerator value", "enum Bad { BAD_A = NOT_DEFINED };", "BAD_A", "no number or known constant"),
        ("list field of two values",
         "#define VORLEX_BAD_LIST(X) \\\n  X(A, 1, \"a\") \\\n  X(B, 2 3, \"b\")", "X(B, 2 3", "more than one value"),
        ("list entry not X(...)", "#define VORLEX_BAD_LIST(X) \\\n  X(A, 1) \\\n  Y(B, 2)", "Y(B, 2)", "expected an entry"),
        ("stray declaration", "int Forgotten(int port);", "Forgotten", "cannot read the declaration"),
    ]

    def test_what_cannot_be_read_fails_naming_its_line(self):
        for what, snippet, fragment, message in self.CASES:
            text = _with("\n" + snippet + "\n")
            with self.subTest(what), self.assertRaises(HeaderError) as caught:
                read_tables(read_text("vorlex.h", text))
            self.assertIn("vorlex.h:%d: " % _line_of(text, fragment), str(caught.exception))
            self.assertIn(message, str(caught.exception))

    def test_the_build_stops_with_the_line_and_writes_nothing(self):
        broken = TEXT.replace("GetDataFromPort(unsigned char* buf, int* count, int port);",
                              "GetDataFromPort(unsigned char* buf, int* count, int);")
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "vorlex.h")
            with open(path, "w", encoding="utf-8") as f:
                f.write(broken)
            run = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "bindgen.py"),
                                  path, "--def", os.path.join(work, "vorlex.def"), "--python", work],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("vorlex.h:%d: GetDataFromPort" % _line_of(broken, "GetDataFromPort(unsigned char* buf"), run.stderr)
            self.assertEqual(sorted(os.listdir(work)), ["vorlex.h"])

    def test_a_status_sharing_a_result_value_fails(self):
        text = TEXT.replace('X(STATUS_RF_OFF, 0x05,', 'X(STATUS_RF_OFF, 0x30,')
        with self.assertRaisesRegex(HeaderError, r"vorlex.h:%d: STATUS_RF_OFF has the value of RESULT_COMM_ERROR"
                                    % _line_of(text, "X(STATUS_RF_OFF")):
            read_tables(read_text("vorlex.h", text))


if __name__ == "__main__":
    unittest.main()
