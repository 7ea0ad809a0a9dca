"""SRI512 through the binding: anticollision, select, blocks."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.sri import CARD_ERROR

UID = bytes.fromhex("5C 3A 91 0E 47 1B 02 D0")


class SriTest(EmulatorTestCase):
    # One card, so that the chip IDs it draws can never collide.
    DECK = {"cards": [{"kind": "sri512", "uid": UID.hex(" "), "locked": [10]}]}

    def test_found_selected_written_and_read(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO14443B)
        sri = reader.sri
        chip_ids = sri.anticollision()
        self.assertEqual(len(chip_ids), 1)
        self.assertEqual(sri.select(chip_ids[0]), chip_ids[0])
        self.assertEqual(sri.uid(), UID)
        sri.write_block(9, b"SRI!")
        self.assertEqual(sri.read_block(9), b"SRI!")
        with self.assertRaisesResult(CARD_ERROR, error_code=0x03):  # an SRI512 has 16 blocks
            sri.read_block(16)
        with self.assertRaisesResult(CARD_ERROR) as caught:  # write-protected
            sri.write_block(10, b"\x00\x00\x00\x00")
        self.assertIsNone(caught.exception.error_code)  # the write hands out no code
        self.assertEqual(sri.read_block(10), b"\xff\xff\xff\xff")


if __name__ == "__main__":
    unittest.main()
