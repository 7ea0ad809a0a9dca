"""The binding's tables against the public header of this tree, so that neither can drift."""

import ctypes
import os
import re
import unittest

import vorlex
from vorlex import _native

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "vorlex.h")

_C_TYPES = {
    "int": ctypes.c_int,
    "int*": ctypes.POINTER(ctypes.c_int),
    "unsigned char*": ctypes.POINTER(ctypes.c_ubyte),
    "const unsigned char*": ctypes.POINTER(ctypes.c_ubyte),
    "unsigned int": ctypes.c_uint,
    "unsigned int*": ctypes.POINTER(ctypes.c_uint),
    "const char*": ctypes.c_char_p,
    "char*": ctypes.c_char_p,
    "void*": ctypes.c_void_p,
    "VorlexCardEvent*": ctypes.POINTER(_native.CardEvent),
    "VorlexEventCallback": _native.EVENT_CALLBACK,
}


def _header():
    with open(HEADER, encoding="utf-8") as f:
        return f.read()


def _declarations(text):
    """{name: (return type, [parameter types])} of the header's C functions."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    found = {}
    for ret, name, params in re.findall(r"VORLEX_C\s+VORLEX_API\s+([\w\s\*]+?)\s*\bVORLEX_CALL\s+(\w+)\s*\(([^)]*)\)\s*;",
                                        text):
        types = []
        for param in params.split(","):
            param = re.sub(r"\s*\*\s*", "* ", " ".join(param.split())).strip()
            if param in ("", "void"):
                continue
            types.append(param.rsplit(" ", 1)[0])  # drop the parameter's name
        found[name] = (" ".join(ret.split()), types)
    return found


class HeaderTest(unittest.TestCase):
    def test_result_codes_match_the_header_list(self):
        macro = re.search(r"#define VORLEX_RESULT_CODES\(X\)(.*?)\n\n", _header(), re.S)
        self.assertIsNotNone(macro, "no VORLEX_RESULT_CODES list in " + HEADER)
        listed = [(name, int(value, 16), text)
                  for name, value, text in re.findall(r'X\((\w+),\s*(0x[0-9A-Fa-f]+),\s*"([^"]*)"\)',
                                                      macro.group(1))]
        self.assertEqual(listed, list(vorlex.RESULT_CODES))
        for name, value, _ in listed:
            self.assertEqual(getattr(vorlex, name), value)
            self.assertEqual(vorlex.result_name(value), name)
        self.assertEqual(vorlex.result_name(0x0E), "STATUS_0x0E")

    def test_prototypes_match_the_header_declarations(self):
        declared = _declarations(_header())
        self.assertIn("GetReaderInformation", declared)  # the parser found the declarations
        for name, (restype, argtypes) in _native.PROTOTYPES.items():
            with self.subTest(function=name):
                self.assertIn(name, declared)
                ret, params = declared[name]
                self.assertEqual(restype, _C_TYPES[ret])
                self.assertEqual([_C_TYPES.get(p, p) for p in params], argtypes)


if __name__ == "__main__":
    unittest.main()
