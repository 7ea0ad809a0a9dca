"""ISO14443-4 APDUs (block chaining, waiting-time requests), ISO14443B, ICODE UID and the
ISO18000-3 mode 3 inventory through the binding, against the emulator."""

import unittest

import vorlex
from emulator import EmulatorTestCase

SELECT_EF = bytes.fromhex("00 A4 00 0C 02 00 01")
READ_ALL = bytes.fromhex("00 B0 00 00 00")
EPC = bytes.fromhex("30 08 33 B2 DD D9 01 40 00 00 00")


class ProcessorCardTest(EmulatorTestCase):
    DECK = {"cards": [{"kind": "iso14443_4", "update_waiting_time": 3, "files": {"0001": b"VORLEX demo".hex()}}]}

    def setUp(self):
        super().setUp()
        self.reader = self.open_reader()
        self.reader.set_mode(vorlex.Mode.ISO14443A)
        self.assertEqual(self.reader.iso14443a.activate().sak, 0x20)
        self.card = self.reader.iso14443_4

    def test_apdus_with_chained_answers_and_waiting_time(self):
        # 16-byte frames from the card: the 64-byte file comes back in a chain of blocks.
        self.assertEqual(self.card.rats(fsdi=0)[0], 0x0A)
        self.assertTrue(self.card.transceive(SELECT_EF).ok)
        answer = self.card.transceive(READ_ALL)
        self.assertEqual((len(answer.data), answer.sw), (64, 0x9000))
        self.assertTrue(answer.data.startswith(b"VORLEX demo"))
        # The update is answered after three waiting-time requests.
        self.assertTrue(self.card.transceive(bytes.fromhex("00 20 00 01 04") + b"1234").ok)
        self.assertTrue(self.card.transceive(bytes.fromhex("00 D6 00 00 03") + b"new").ok)
        self.assertEqual(self.card.transceive(bytes.fromhex("00 B0 00 00 03")).data, b"new")
        # A status word is the card's answer, not an error.
        self.assertEqual(self.card.transceive(bytes.fromhex("00 A4 00 0C 02 77 77")).sw, 0x6A82)
        with self.assertRaises(ValueError):
            self.card.transceive(b"\x00\xA4")


class TypeBTest(EmulatorTestCase):
    def test_request_select_transceive_halt(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO14443B)
        b = reader.iso14443b
        card = b.request()
        self.assertEqual(card, vorlex.TypeBCard(bytes.fromhex("B1 4C 0E 21"), bytes.fromhex("00 00 00 01"),
                                                bytes.fromhex("00 81 71")))
        self.assertEqual(b.select(card.pupi), (0, 0))
        self.assertEqual(b.transceive(b"\x01\x02", 4), b"\x01\x02\x90\x00")
        b.halt(card.pupi)
        with self.assertRaisesResult(0x1B, error_code=0x01):
            b.request()
        self.assertEqual(b.request(wake=True).pupi, card.pupi)


class IcodeAnd18000Test(EmulatorTestCase):
    def test_icode_uid_inventory_write_destroy(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ICODE_UID)
        tags = reader.icode_uid
        [record] = tags.inventory()
        self.assertEqual(record[:8], bytes.fromhex("E0 04 00 00 11 22 33 44"))
        tags.write(0, b"hi")
        self.assertIn(b"hi", tags.inventory()[0])
        with self.assertRaisesResult(0x20, kind=vorlex.CardError):
            tags.destroy(tags.inventory()[0], b"\x00\x00\x00")
        tags.destroy(tags.inventory()[0], bytes.fromhex("12 34 56"))
        with self.assertRaisesResult(0x0E, kind=vorlex.NoCardError):
            tags.inventory()

    def test_18000_inventory_joins_records_cut_across_frames(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO18000_3M3)
        self.assertEqual([t.epc for t in reader.icode_uid.inventory_18000()], [EPC + b"\x01", EPC + b"\x02"])
        with_memory = reader.icode_uid.inventory_18000(command=2)
        self.assertEqual([len(t.memory) for t in with_memory], [8, 72])


if __name__ == "__main__":
    unittest.main()
