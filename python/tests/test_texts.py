"""Texts of results and card codes, the version, why an open failed, and the forms users read."""

import os
import unittest

import vorlex
from emulator import COM, EmulatorTestCase
from vorlex import Family, Result


class TextsTest(unittest.TestCase):
    def test_results_and_card_codes_have_texts(self):
        cases = [
            (Result.NO_CARD.text, "no card in the field answered"),
            (Result.NO_PORT.text, dict((v, t) for _, v, t in vorlex.RESULT_CODES)[vorlex.RESULT_NO_PORT]),
            (vorlex.result_text(0x47), "unknown status 0x47"),
            (vorlex.status_text(Family.ISO14443A, 0x08), "not a Mifare Classic"),
            (vorlex.status_text(Family.DESFIRE, 0x9D), "permission denied"),
            (vorlex.status_text(Family.ISO15693, 0x10), "block not available"),
        ]
        for text, expected in cases:
            with self.subTest(expected=expected):
                self.assertIn(expected, text)
        error = vorlex.VorlexError(0x10, function="ISO14443AAuthKey", error_code=0x08, family=Family.ISO14443A)
        self.assertEqual(error.status, Result.ISO14443A_CARD_ERROR)
        self.assertIn("error code 0x08: the selected card has no such command", str(error))

    def test_version_is_the_header_version(self):
        self.assertEqual(vorlex.version(), "1.0.0")

    def test_uids_read_most_significant_byte_first(self):
        tag = vorlex.Tag(0x00, bytes.fromhex("01 23 45 67 00 01 04 E0"))
        self.assertEqual(tag.uid_text, "E0 04 01 00 67 45 23 01")
        self.assertIn("E0 04 01 00 67 45 23 01", str(tag))


class OpenFailureTest(unittest.TestCase):
    def test_a_failed_open_says_why(self):
        os.environ["VORLEX_COM%d" % COM] = "/nonexistent/vorlex-tty"
        self.addCleanup(os.environ.pop, "VORLEX_COM%d" % COM, None)
        with self.assertRaises(vorlex.VorlexError) as caught:
            vorlex.Reader.open_serial(COM)
        self.assertEqual(caught.exception.system_error, 2)  # ENOENT
        self.assertIn("the serial device could not be opened", str(caught.exception))


class BlockSizeTest(EmulatorTestCase):
    def test_read_block_takes_the_tags_block_size(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO15693)
        blocks = {tag.uid: reader.iso15693.read_block(tag.uid, 1).data for tag in reader.iso15693.inventory()}
        self.assertEqual(sorted(len(data) for data in blocks.values()), [4, 8])


if __name__ == "__main__":
    unittest.main()
