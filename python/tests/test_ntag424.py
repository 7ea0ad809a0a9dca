"""NTAG 424 DNA through the binding against the emulator's tag: personalised for SUN URLs (keys
changed, SDM on), three taps counting up, each checked offline by vorlex.sun.verify, and a URL
with one digit changed in each field refused; NXP's SUN examples; EV2 on a DESFire EV3 card."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.desfire import CommMode

UID = bytes.fromhex("04 DE 5F 1E AC C0 40")
ZERO = bytes(16)
NEW0 = bytes(range(16))
META = bytes.fromhex("2B7E151628AED2A6ABF7158809CF4F3C")
FILE = bytes.fromhex("6BC1BEE22E409F96E93D7E117393172A")


def flip(url: str, at: int) -> str:
    return url[:at] + ("1" if url[at] == "0" else "0") + url[at + 1:]


class Ntag424Test(EmulatorTestCase):
    DECK = {"cards": [{"kind": "ntag424", "uid": UID.hex(" ")}]}

    def setUp(self):
        super().setUp()
        self.reader = self.open_reader()
        self.reader.set_mode(vorlex.Mode.ISO14443A)
        self.reader.iso14443a.activate()
        self.tag = self.reader.ntag424
        self.tag.rats()

    def test_setup_taps_and_offline_verification(self):
        tag = self.tag
        made = tag.setup("https://vorlex.example/tap?e={picc}&c={mac}", ZERO, NEW0, META, FILE)
        self.assertEqual(made.url, "https://vorlex.example/tap?e=" + "0" * 32 + "&c=" + "0" * 16)
        tag.select_application()
        settings = tag.file_settings(2)
        self.assertEqual((settings.size, settings.access), (256, 0xE000))
        self.assertEqual(settings.sdm[:3], bytes.fromhex("C1 F1 21"))
        with self.assertRaisesResult(0xAE):  # the factory key 0 is gone
            tag.authenticate_ev2_first(0, ZERO)

        for counter in (1, 2, 3):
            url = tag.read_url()
            message = vorlex.sun.verify(url, META, FILE)
            self.assertEqual(message, vorlex.sun.SunMessage(True, UID, counter, None), url)
        e, c = url.index("e=") + 2, url.index("c=") + 2
        for at in (e, e + 31, c, c + 15):
            self.assertFalse(vorlex.sun.verify(flip(url, at), META, FILE).valid, at)
        self.assertFalse(vorlex.sun.verify(url, FILE, META).valid)  # keys swapped

        # The new keys in an EV2 session: the counter and the real UID.
        tag.select_application()
        tag.authenticate_ev2_first(1, FILE)
        self.assertEqual(tag.read_counter(), 3)
        tag.authenticate_ev2_non_first(0, NEW0)
        self.assertEqual(tag.card_uid(), UID)
        self.assertEqual(len(tag.signature()), 56)

    def test_enciphered_file_data(self):
        made = self.tag.setup("https://vorlex.example/?e={picc}&d={enc}&c={mac}", ZERO, NEW0, META, FILE,
                              file_data=b"batch 2027-01-01")
        self.assertNotIn("batch", made.url)
        url = self.tag.read_url()
        self.assertEqual(vorlex.sun.verify(url, META, FILE, enc_param="d"),
                         vorlex.sun.SunMessage(True, UID, 1, b"batch 2027-01-01"))
        d = url.index("d=") + 2
        self.assertEqual(vorlex.sun.verify(flip(url, d + 4), META, FILE, enc_param="d").file_data, None)
        with self.assertRaises(ValueError):
            self.tag.setup("https://x/?e={picc}&d={enc}&c={mac}", ZERO, NEW0, META, FILE, file_data=b"short")

    def test_proprietary_file_in_full_mode(self):
        tag = self.tag
        tag.select_application()
        with self.assertRaisesResult(0xAE):  # no key, no read
            tag.read_data(3, length=4)
        tag.authenticate_ev2_first(3, ZERO)
        tag.write_data(3, b"Hello NTAG 424 DNA", offset=10, comm=CommMode.ENCIPHERED)
        self.assertEqual(tag.read_data(3, offset=10, length=18, comm=CommMode.ENCIPHERED), b"Hello NTAG 424 DNA")

    def test_nxp_examples_offline(self):
        m = vorlex.sun.verify("https://ntag.nxp.com/424?e=EF963FF7828658A599F3041510671E88&c=94EED9EE65337086",
                              ZERO, ZERO, mac_from="")
        self.assertEqual(m, vorlex.sun.SunMessage(True, UID, 61, None))
        m = vorlex.sun.verify("https://www.my424dna.com/?picc_data=FD91EC264309878BE6345CBE53BADF40&enc="
                              "CEE9A53E3E463EF1F459635736738962&cmac=ECC1E7F6C6C73BF6", ZERO, ZERO,
                              picc_param="picc_data", mac_param="cmac", mac_from="enc", enc_param="enc")
        self.assertEqual((m.valid, m.uid, m.counter, len(m.file_data)), (True, bytes.fromhex("04958CAA5C5E80"), 8, 16))
        with self.assertRaises(ValueError):
            vorlex.sun.verify("https://x.example/?e=EF96", ZERO, ZERO)


class DesfireEv3Test(EmulatorTestCase):
    KEY1 = META
    DECK = {"cards": [{"kind": "desfire", "ev3": True, "ev1_authentication": False, "picc_key_type": "aes",
                       "applications": [{"aid": "01 02 03", "key_type": "aes", "keys": [ZERO.hex(), META.hex()],
                                         "files": [{"no": n, "comm": comm, "access": "11 10", "size": 64}
                                                   for n, comm in ((1, 0), (2, 1), (3, 3))]}]}]}

    def test_files_in_every_mode_over_ev2(self):
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO14443A)
        reader.iso14443a.activate()
        card = reader.desfire
        card.rats()
        card.select_application(bytes.fromhex("01 02 03"))
        with self.assertRaisesResult(0x9D):  # EV1 authentication is off
            card.authenticate_ev1(1, META)
        card.select_application(bytes.fromhex("01 02 03"))
        card.authenticate_ev2_first(1, META)
        for file_no, comm in ((1, CommMode.PLAIN), (2, CommMode.MACED), (3, CommMode.ENCIPHERED)):
            card.write_data_ex(file_no, b"Hello EV3", offset=3, comm=comm)
            self.assertEqual(card.read_data_ex(file_no, offset=3, length=9, comm=comm), b"Hello EV3")
        card.authenticate_ev2_non_first(1, META)
        self.assertEqual(card.read_data_ex(3, offset=3, length=9, comm=CommMode.ENCIPHERED), b"Hello EV3")


if __name__ == "__main__":
    unittest.main()
