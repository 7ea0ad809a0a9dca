"""The binding's tables, made from the public header, against the library built from it."""

import unittest

import vorlex
from vorlex import _native


def _library_text(value):
    return _native.function("GetResultText")(value).decode("utf-8")


class HeaderTablesTest(unittest.TestCase):
    def test_tables_hold_the_library_texts(self):
        for name, value, text in vorlex.RESULT_CODES + vorlex.READER_STATUSES:
            with self.subTest(name):
                self.assertEqual(_library_text(value), text)
                self.assertEqual(getattr(vorlex, name), value)
                self.assertEqual(vorlex.result_text(value), text)

    def test_every_value_the_library_names_is_in_the_tables(self):
        listed = {value for _, value, _ in vorlex.RESULT_CODES + vorlex.READER_STATUSES}
        named = {value for value in range(256) if not _library_text(value).startswith("unknown status")}
        self.assertEqual(named, listed)
        self.assertEqual({int(member) for member in vorlex.Result}, listed)

    def test_the_package_exports_each_name_once_and_every_generated_one(self):
        # __all__ is a literal list plus the generated ones: a name it lists must exist, none twice.
        self.assertEqual(len(vorlex.__all__), len(set(vorlex.__all__)))
        missing = [name for name in vorlex.__all__ if not hasattr(vorlex, name)]
        self.assertEqual(missing, [])
        for module in (vorlex._header, vorlex._failures, vorlex.errors):
            with self.subTest(module.__name__):
                self.assertLessEqual(set(module.__all__), set(vorlex.__all__))

    def test_every_failure_kind_is_a_class_under_vorlex_error(self):
        classes = [vorlex.CommunicationError, vorlex.PortError, vorlex.ArgumentError, vorlex.ReaderError,
                   vorlex.NoCardError, vorlex.CardError, vorlex.AuthenticationError, vorlex.IntegrityError]
        for cls in classes:
            self.assertTrue(issubclass(cls, vorlex.VorlexError), cls)
        cases = [  # (the result as it came, the class raised)
            (dict(code=vorlex.RESULT_CRC_ERROR), vorlex.CommunicationError),
            (dict(code=vorlex.STATUS_RF_OFF), vorlex.ReaderError),
            (dict(code=vorlex.STATUS_ISO14443A_CARD_ERROR, error_code=0x03, family=vorlex.Family.ISO14443A),
             vorlex.AuthenticationError),
            (dict(code=vorlex.STATUS_ISO14443A_CARD_ERROR, error_code=0x04, family=vorlex.Family.ISO14443A),
             vorlex.CardError),
            (dict(code=0x0E, status_family=vorlex.Family.DESFIRE), vorlex.CardError),  # the card's "out of memory"
            (dict(code=0x0E), vorlex.NoCardError),
            (dict(code=vorlex.STATUS_MORE_FRAMES), vorlex.VorlexError),  # no kind
            (dict(code=0x47), vorlex.VorlexError),
        ]
        for given, cls in cases:
            with self.subTest(given):
                error = vorlex.errors.error(function="F", **given)
                self.assertIs(type(error), cls)
                self.assertEqual((error.code, error.function), (given["code"], "F"))


if __name__ == "__main__":
    unittest.main()
