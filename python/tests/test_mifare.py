"""ISO14443A activation and Mifare Classic through the binding, against the emulator's default cards."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.iso14443a import CARD_ERROR

CLASSIC_1K = bytes.fromhex("5A 3C 91 E2")
SAK_CLASSIC_1K = 0x08
SECTOR_1_KEY_A = bytes.fromhex("A0 A1 A2 A3 A4 A5")  # the default deck's 1K card, blocks 4-7


class MifareTest(EmulatorTestCase):
    def setUp(self):
        super().setUp()
        self.reader = self.open_reader()
        self.reader.set_mode(vorlex.Mode.ISO14443A)
        self.a = self.reader.iso14443a

    def activate_1k(self):
        """Activates cards one by one, halting the others, until the Classic 1K answers."""
        card = self.a.activate(wake=True)
        while card.uid != CLASSIC_1K:
            self.a.halt()
            card = self.a.activate()
        return card

    def test_activation_walks_the_cascade_levels_of_every_card(self):
        found = []
        card = self.a.activate(wake=True)
        while True:
            found.append((card.uid.hex(" "), card.sak))
            self.assertEqual(len(card.atqa), 2)
            self.a.halt()
            try:
                card = self.a.activate()
            except vorlex.VorlexError as e:
                self.assertEqual((e.code, e.error_code), (CARD_ERROR, 0x01))  # no card left
                break
        self.assertCountEqual(found, [
            ("5a 3c 91 e2", 0x08),              # Classic 1K, one level
            ("04 a2 19 3b 6c 58 80", 0x18),     # Classic 4K, two levels
            ("04 15 9e 2a 7c 31 80", 0x00),     # Ultralight
            ("3b 6e 12 a7", 0x20),              # ISO14443-4 card
            ("04 5d 21 8a 3c 29 80", 0x20),     # DESFire
        ])

    def test_block_and_value_round_trip(self):
        self.assertEqual(self.activate_1k().sak, SAK_CLASSIC_1K)
        self.a.authenticate(4, SECTOR_1_KEY_A, vorlex.KEY_A)
        self.assertEqual(self.a.read_block(4), b"vorlex demo 1K\x00\x00")
        self.a.write_block(4, b"from python 3.11")
        self.assertEqual(self.a.read_block(4), b"from python 3.11")

        self.assertEqual(self.a.read_value(5), 100)
        self.a.increment(5, 10)
        self.assertEqual(self.a.read_value(5), 100)  # only the transfer writes the block
        self.a.transfer(5)
        self.assertEqual(self.a.read_value(5), 110)
        self.a.decrement(5, 150)
        self.a.transfer(5)
        self.assertEqual(self.a.read_value(5), -40)
        self.a.init_value(6, -2 ** 31)
        self.assertEqual(self.a.read_value(6), -2 ** 31)

    def test_stored_keys_value_operation_and_the_reader_memory(self):
        card = self.activate_1k()
        self.a.load_key(1, SECTOR_1_KEY_A, vorlex.KEY_A)
        self.a.authenticate_stored(4)
        self.a.value_operation(0xC1, 5, 7, 6)  # 100 + 7 into block 6
        self.assertEqual(self.a.read_value(6), 107)
        self.a.restore(5)
        self.a.transfer(6)
        self.assertEqual(self.a.read_value(6), 100)
        self.a.check_write(card.uid, 4, self.a.read_block(4))
        with self.assertRaisesResult(CARD_ERROR, error_code=0x09):
            self.a.check_write(card.uid, 4, bytes(16))
        self.a.write_e2(10, b"e2 data")
        self.assertEqual(self.a.read_e2(10, 7), b"e2 data")

    def test_card_errors_carry_the_code(self):
        self.activate_1k()
        self.a.authenticate(4, SECTOR_1_KEY_A)
        with self.assertRaisesResult(CARD_ERROR, error_code=0x04, kind=vorlex.CardError):  # outside the sector authenticated
            self.a.read_block(8)
        with self.assertRaisesResult(CARD_ERROR, error_code=0x03, kind=vorlex.AuthenticationError):  # wrong key
            self.a.authenticate(4, bytes(6), vorlex.KEY_B)
        with self.assertRaises(ValueError):
            self.a.increment(5, 2 ** 31)  # does not fit the 32-bit operand: nothing sent


if __name__ == "__main__":
    unittest.main()
