"""DESFire through the binding: RATS, authentication, application select and reading a file."""

import ctypes
import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex import _native

AID = bytes.fromhex("0A 0B 0C")
APP_KEY = bytes.fromhex("1F 2E 3D 4C 5B 6A 79 88 97 A6 B5 C4 D3 E2 F1 00")  # two-key Triple DES
# Longer than one 64-byte frame can carry, so that the read comes in two frames.
CONTENT = bytes(range(80))


def _create_file_with_content(reader, file_no, content):
    """Creates a standard data file in the selected application and writes `content` into it,
    through the library directly: the binding offers no file creation."""
    lib = _native.library()
    u8p = ctypes.POINTER(ctypes.c_ubyte)
    create, write = lib.Desfire_CreateStdDataFile, lib.Desfire_WriteData
    create.restype = write.restype = ctypes.c_int
    create.argtypes = [u8p, ctypes.c_int, ctypes.c_int, ctypes.c_int, u8p, u8p, u8p, ctypes.c_int]
    write.argtypes = [u8p, ctypes.c_int, ctypes.c_int, u8p, u8p, u8p, u8p, ctypes.c_int]
    address, error = ctypes.c_ubyte(reader.address), ctypes.c_ubyte(0)
    free = _native.in_buffer(b"\xEE\xE0", 2, "rights")  # read, write and read-write free
    size = _native.in_buffer(len(content).to_bytes(3, "big"), 3, "size")
    if create(address, 0, file_no, 0, free, size, ctypes.byref(error), reader.port) != 0:
        raise AssertionError("Desfire_CreateStdDataFile failed")
    offset = _native.in_buffer(bytes(3), 3, "offset")
    data = _native.in_buffer(content, len(content), "data")
    if write(address, 0, file_no, offset, size, data, ctypes.byref(error), reader.port) != 0:
        raise AssertionError("Desfire_WriteData failed")


class DesfireTest(EmulatorTestCase):
    DECK = {"cards": [{"kind": "desfire", "applications": [{"aid": AID.hex(" "), "keys": [APP_KEY.hex()]}]}]}

    def test_a_script_reads_a_file(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO14443A)
        self.assertEqual(reader.iso14443a.activate().sak, 0x20)
        card = reader.desfire
        self.assertEqual(card.rats(), bytes.fromhex("06 75 77 81 02 80"))
        with self.assertRaisesResult(0xA0, kind=vorlex.CardError):  # no such application
            card.select_application(b"\x01\x02\x03")
        card.select_application(AID)
        with self.assertRaisesResult(0xAE, kind=vorlex.AuthenticationError):  # wrong key
            card.authenticate(0, bytes(16))
        card.authenticate(0, APP_KEY)
        _create_file_with_content(reader, 1, CONTENT)

        self.assertEqual(card.read_data(1), CONTENT)
        self.assertEqual(card.read_data(1, offset=70, length=10), CONTENT[70:])
        with self.assertRaisesResult(0xBE):  # beyond the file
            card.read_data(1, offset=75, length=10)
        with self.assertRaisesResult(0xF0):  # no such file
            card.read_data(2)


if __name__ == "__main__":
    unittest.main()
