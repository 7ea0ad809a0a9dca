"""ISO15693 through the binding, against the emulator's default tags."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.iso15693 import TAG_ERROR

# The default deck's tags: 28 blocks of 4 bytes starting "VORLEX-1", and 32 blocks of 8 with block 0
# locked, DSFID 11, AFI 07 and no IC reference.
SMALL = bytes.fromhex("01 23 45 67 00 01 04 E0")
LARGE = bytes.fromhex("A1 B2 C3 D4 00 10 07 E0")


class Iso15693Test(EmulatorTestCase):
    def setUp(self):
        super().setUp()
        self.reader = self.open_reader()
        self.reader.set_mode(vorlex.Mode.ISO15693)
        self.tags = self.reader.iso15693

    def test_inventory_and_system_information(self):
        self.assertCountEqual(self.tags.inventory(), [vorlex.Tag(0x00, SMALL), vorlex.Tag(0x11, LARGE)])
        self.assertEqual(self.tags.inventory(afi=0x07), [vorlex.Tag(0x11, LARGE)])
        self.assertEqual(self.tags.system_information(SMALL),
                         vorlex.SystemInformation(0x0F, SMALL, 0x00, 0x00, 28, 4, 0x01))
        self.assertEqual(self.tags.system_information(LARGE),
                         vorlex.SystemInformation(0x07, LARGE, 0x11, 0x07, 32, 8, None))

    def test_blocks_written_read_back(self):
        self.assertEqual(self.tags.read_block(SMALL, 0), vorlex.Block(b"VORL", 0))
        self.tags.write_block(SMALL, 5, b"\x01\x02\x03\x04")
        self.tags.write_block(LARGE, 3, b"8 bytes!")
        self.assertEqual(self.tags.read_block(SMALL, 5).data, b"\x01\x02\x03\x04")
        self.assertEqual(self.tags.read_block(LARGE, 3, block_size=8), vorlex.Block(b"8 bytes!", 0))
        self.assertTrue(self.tags.read_block(LARGE, 0, block_size=8).locked)
        # Without a UID the commands go to the selected tag.
        self.tags.select(SMALL)
        self.tags.write_block(None, 6, b"sel.")
        self.assertEqual(self.tags.read_block(None, 6).data, b"sel.")
        self.assertEqual(self.tags.read_block(SMALL, 6).data, b"sel.")

    def test_several_blocks_locks_afi_dsfid_and_the_air_channel(self):
        self.tags.write_block(LARGE, 4, b"8 bytes!")
        self.assertEqual([b.data for b in self.tags.read_blocks(LARGE, 4, 1)], [b"8 bytes!"])  # 8-byte blocks
        self.assertEqual(b"".join(b.data for b in self.tags.read_blocks(SMALL, 0, 2)), b"VORLEX-1")
        self.tags.write_afi(SMALL, 0x42)
        self.tags.write_dsfid(SMALL, 0x24)
        info = self.tags.system_information(SMALL)
        self.assertEqual((info.afi, info.dsfid), (0x42, 0x24))
        self.tags.lock_block(SMALL, 9)
        self.tags.lock_afi(SMALL)
        for what, call in (("block", lambda: self.tags.write_block(SMALL, 9, bytes(4))),
                           ("AFI", lambda: self.tags.write_afi(SMALL, 1))):
            with self.subTest(what), self.assertRaisesResult(TAG_ERROR, error_code=0x12):
                call()
        self.tags.stay_quiet(LARGE)
        self.assertEqual([t.uid for t in self.tags.inventory()], [SMALL])
        self.tags.select(SMALL)
        self.tags.reset_to_ready()
        # The air channel: read single block 0 of the small tag, addressed (flags 0x20).
        answer = self.tags.transparent(bytes([0x20, 0x20]) + SMALL + b"\x00", 5)
        self.assertEqual(answer, b"\x00VORL")

    def test_a_uid_in_either_order_or_as_hex_text_reaches_its_tag(self):
        msb_first = SMALL[::-1]
        forms = [
            ("wire order", SMALL),
            ("most significant first, as the tool prints it", msb_first),
            ("a list of ints", list(msb_first)),
            ("uid_text", vorlex.Tag(0, SMALL).uid_text),
            ("hex text in wire order, as a deck writes it", "01 23 45 67 00 01 04 E0"),
            ("hex text without spaces", "e004010067452301"),
        ]
        for what, uid in forms:
            with self.subTest(what):
                self.assertEqual(self.tags.read_block(uid, 0), vorlex.Block(b"VORL", 0))
        # The block size is kept per tag, whichever form named it: the 8-byte tag typed E0 first.
        self.assertEqual(self.tags.read_block(LARGE[::-1], 4).data, self.tags.read_block(LARGE, 4).data)
        self.assertEqual(len(self.tags.read_block(LARGE.hex(), 4).data), 8)

        refused = [
            ("text that is not hex", "E0 04 01 00 67 45 23 0G", ValueError, "8 hex bytes"),
            ("seven bytes of text", "E0 04 01 00 67 45 23", ValueError, "8 bytes, not 7"),
            ("nine bytes", bytes(9), ValueError, "8 bytes, not 9"),
            ("an int", 0xE004010067452301, TypeError, "bytes-like"),
        ]
        for what, uid, kind, message in refused:
            with self.subTest(what), self.assertRaisesRegex(kind, message):
                self.tags.read_block(uid, 0)

    def test_refusals_carry_the_tag_error_code(self):
        cases = [
            ("locked block", 0x12, lambda: self.tags.write_block(LARGE, 0, b"12345678")),
            ("beyond the memory", 0x10, lambda: self.tags.read_block(SMALL, 28)),
        ]
        for what, code, call in cases:
            with self.subTest(what), self.assertRaisesResult(TAG_ERROR, error_code=code):
                call()
        with self.assertRaises(ValueError):
            self.tags.write_block(SMALL, 5, b"three")  # neither 4 nor 8 bytes: nothing sent


if __name__ == "__main__":
    unittest.main()
