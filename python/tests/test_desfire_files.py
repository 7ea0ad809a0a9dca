"""DESFire through the binding: applications, keys, every kind of file, values, records and
transactions, and the card's statuses named in the error text."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.desfire import access_rights

PICC_KEY = bytes(16)  # the deck gives the card no key: the default all-zero master key
AID = bytes.fromhex("01 02 03")
FREE = access_rights(0xE, 0xE, 0xE, 0xE)


class DesfireFilesTest(EmulatorTestCase):
    DECK = {"cards": [{"kind": "desfire"}]}

    def setUp(self):
        super().setUp()
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO14443A)
        reader.iso14443a.activate()
        self.card = reader.desfire
        self.card.rats()

    def test_applications_keys_and_version(self):
        card = self.card
        version = card.get_version()
        self.assertEqual(len(version.uid), 7)
        card.authenticate(0, PICC_KEY)
        card.create_application(AID, 0x0F, 2)
        self.assertEqual(card.application_ids(), [AID])
        with self.assertRaises(vorlex.VorlexError) as caught:
            card.create_application(AID, 0x0F, 2)
        self.assertEqual(caught.exception.code, 0xDE)
        self.assertIn("duplicate", str(caught.exception))  # the card's status has its text
        card.select_application(AID)
        self.assertEqual(card.get_key_settings(), (0x0F, 2))
        card.authenticate(0, bytes(16))
        new_key = bytes(range(16))
        card.change_key(1, new_key, old_key=bytes(16))
        card.authenticate(1, new_key)
        card.select_application(bytes(3))
        card.authenticate(0, PICC_KEY)
        card.delete_application(AID)
        self.assertEqual(card.application_ids(), [])

    def test_files_values_records_and_transactions(self):
        card = self.card
        card.authenticate(0, PICC_KEY)
        card.create_application(AID, 0x0F, 1)
        card.select_application(AID)
        card.create_data_file(1, 32, FREE)
        card.create_data_file(2, 16, FREE, backup=True)
        card.create_value_file(3, -100, 1000, 10, FREE)
        card.create_record_file(4, 4, 5, FREE, cyclic=True)
        self.assertEqual(sorted(card.file_ids()), [1, 2, 3, 4])
        self.assertEqual(card.file_settings(1)[0], 0x00)  # a standard data file

        card.write_data(1, b"vorlex", offset=2)
        self.assertEqual(card.read_data(1, offset=2, length=6), b"vorlex")
        card.write_data(2, b"backup")
        card.credit(3, 5)
        card.debit(3, 20)
        card.write_record(4, b"rec1")
        card.abort_transaction()
        self.assertEqual(card.value(3), 10)
        self.assertEqual(card.read_data(2, length=6), bytes(6))
        card.write_data(2, b"backup")
        card.debit(3, 110)
        card.write_record(4, b"rec1")
        card.commit_transaction()
        self.assertEqual((card.read_data(2, length=6), card.value(3)), (b"backup", -100))
        self.assertEqual(card.read_records(4), b"rec1")
        card.clear_record_file(4)
        card.commit_transaction()
        card.delete_file(1)
        self.assertNotIn(1, card.file_ids())

    def test_arguments_are_checked_before_anything_is_sent(self):
        card = self.card
        cases = [
            (lambda: card.write_data(1, bytes(91)), ValueError, "data must be 1\u201390 bytes"),
            (lambda: card.create_application(AID, 0x0F, 15), ValueError, "key_count must be 1\u201314"),
            (lambda: card.create_data_file(16, 8, FREE), ValueError, "file_no must be 0\u201315"),
            (lambda: card.create_data_file(1, 8, FREE, comm_settings=2), ValueError, "comm_settings"),
            (lambda: card.credit(1, 2 ** 31), ValueError, "amount"),
            (lambda: card.change_key(1, bytes(16)), ValueError, "old_key"),
            (lambda: access_rights(16, 0, 0, 0), ValueError, "read must be 0\u201315"),
        ]
        for call, error, text in cases:
            with self.subTest(text), self.assertRaises(error) as caught:
                call()
            self.assertIn(text, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
