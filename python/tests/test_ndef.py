"""vorlex.ndef: the NFC Forum's URI and Text record examples, refused messages, the TLV, and a
message written to and read from the emulator's Type 2 tag."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex import ndef


class CodecTest(unittest.TestCase):
    def test_uri_records_abbreviate_the_longest_prefix(self):
        cases = [
            ("http://www.nfc.com", b"\xd1\x01\x08U\x01nfc.com"),          # the URI record's examples
            ("tel:+35891234567", b"\xd1\x01\x0dU\x05+35891234567"),
            ("https://example.com/a", b"\xd1\x01\x0eU\x04example.com/a"),
            ("geo:1,2", b"\xd1\x01\x08U\x00geo:1,2"),                    # no prefix known
        ]
        for uri, message in cases:
            with self.subTest(uri):
                self.assertEqual(ndef.build_message([ndef.uri_record(uri)]), message)
                self.assertEqual(ndef.parse_message(message)[0].uri, uri)

    def test_text_records_carry_language_and_encoding(self):
        hello = b"\xd1\x01\x13T\x05en-USHello, world!"
        self.assertEqual(ndef.build_message([ndef.text_record("Hello, world!", "en-US")]), hello)
        cases = [
            (b"\x02de" + "grüße".encode(), ("de", "grüße")),
            (b"\x82fr\x00o\x00k", ("fr", "ok")),                  # UTF-16 without a mark: big-endian
            (b"\x82fr\xff\xfeo\x00\xe9\x00", ("fr", "oé")),       # with a little-endian mark
        ]
        for payload, text in cases:
            with self.subTest(text):
                self.assertEqual(ndef.Record(ndef.TNF_WELL_KNOWN, b"T", payload).text, text)
        self.assertIsNone(ndef.Record(ndef.TNF_WELL_KNOWN, b"U", b"\x24x").uri)  # reserved code
        with self.assertRaises(ValueError):
            ndef.text_record("x", "")

    def test_several_records_long_payloads_and_ids_round_trip(self):
        records = [ndef.uri_record("https://vorlex.example"),
                   ndef.Record(ndef.TNF_MEDIA, b"text/plain", b"x" * 300, b"id1"),
                   ndef.text_record("last")]
        message = ndef.build_message(records)
        self.assertEqual(message[0], 0x91)
        self.assertEqual(ndef.parse_message(message), records)

    def test_the_prefix_table_and_what_no_record_carries_come_from_the_library(self):
        self.assertEqual(len(ndef.URI_PREFIXES), 36)
        self.assertEqual((ndef.URI_PREFIXES[1], ndef.URI_PREFIXES[35]), ("http://www.", "urn:nfc:"))
        for record in (ndef.Record(ndef.TNF_MEDIA, b"t" * 256, b""), ndef.Record(ndef.TNF_UNCHANGED, b"", b"x"),
                       ndef.Record(ndef.TNF_EMPTY, b"", b"x")):
            with self.subTest(record=record), self.assertRaisesRegex(ValueError, "record 0"):
                ndef.build_message([record])

    def test_broken_messages_are_refused_with_the_reason(self):
        uri = ndef.build_message([ndef.uri_record("http://www.nfc.com")])
        cases = [
            (b"", "empty"),
            (b"\x51" + uri[1:], "lacks MB"),
            (b"\x91" + uri[1:], "lacks ME"),
            (uri[:-1], "past the end"),
            (uri + b"\x00", "after the last record"),
            (b"\xb1" + uri[1:], "chunked"),
            (b"\xd1\x01", "cut short"),
            (b"\xc1\x01\xff\xff\xff\xffU", "past the end"),
        ]
        for message, reason in cases:
            with self.subTest(reason), self.assertRaisesRegex(ndef.NdefError, reason):
                ndef.parse_message(message)

    def test_the_ndef_tlv_is_found_past_other_tlvs(self):
        message = ndef.build_message([ndef.uri_record("http://www.nfc.com")])
        self.assertEqual(ndef.ndef_tlv(message), b"\x03" + bytes([len(message)]) + message + b"\xfe")
        self.assertEqual(ndef.ndef_tlv(b"\xaa" * 300)[:4], b"\x03\xff\x01\x2c")
        self.assertEqual(ndef.find_ndef_tlv(b"\x00\x00\x01\x03\xa0\x10\x44" + ndef.ndef_tlv(message)), message)
        for area in (b"\xfe" + ndef.ndef_tlv(message), bytes(16), b"\x03\x20\xd1"):
            with self.subTest(area=area), self.assertRaises(ndef.NdefError):
                ndef.find_ndef_tlv(area)


class Type2TagTest(EmulatorTestCase):
    def test_a_message_written_reads_back_and_a_long_one_is_refused(self):
        reader = self.open_reader()
        self.assertEqual(ndef.read_type2(reader)[0].uri, "https://vorlex.example/ul")  # the default deck's
        message = ndef.build_message([ndef.text_record("from python", "en"), ndef.uri_record("tel:+123")])
        ndef.write_type2(reader, message)
        self.assertEqual([r.text or r.uri for r in ndef.read_type2(reader)], [("en", "from python"), "tel:+123"])
        with self.assertRaisesRegex(ndef.NdefError, "the tag holds 48"):
            ndef.write_type2(reader, ndef.build_message([ndef.uri_record("https://x/" + "y" * 60)]))


if __name__ == "__main__":
    unittest.main()
