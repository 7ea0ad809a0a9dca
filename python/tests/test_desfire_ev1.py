"""DESFire EV1 through the binding against the emulator's EV1 card: AES and three-key sessions,
data and records longer than a frame in every communication mode, values, key changes, the card
commands and key diversification."""

import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.desfire import CommMode, Desfire, DFName, KeyType, diversify_key

PICC_KEY = bytes.fromhex("6A0E913CD247B815F3298C601DA47BE5")
AES_APP, AES_KEY = bytes.fromhex("A1 A2 A3"), bytes.fromhex("2B7E151628AED2A6ABF7158809CF4F3C")
TDES_APP = bytes.fromhex("B1 B2 B3")
TDES_KEY = bytes.fromhex("3C19A752E80D6B9471C42F8A05DE63B951E29C07B34AD86F")
UID = bytes.fromhex("04 11 22 33 44 55 66")
DATA = bytes((i * 31 + (i >> 8)) & 0xFF for i in range(300))  # several frames each way

# Every right key 0, so that each file keeps its mode (a free right travels in plain).
KEY0 = "00 00"
DECK = {"cards": [{
    "kind": "desfire", "ev1": True, "uid": UID.hex(" "), "picc_key_type": "aes", "picc_key": PICC_KEY.hex(),
    "applications": [
        {"aid": AES_APP.hex(" "), "key_type": "aes", "keys": [AES_KEY.hex(), bytes(16).hex()],
         "iso_fid": "E1 10", "df_name": "D2 76 00 00 85 01 01",
         "files": [{"no": 1, "type": "std", "comm": 3, "access": KEY0, "size": 300, "iso_fid": "E1 04"},
                   {"no": 2, "type": "value", "comm": 1, "access": KEY0, "lower": 0, "upper": 1000, "value": 10},
                   {"no": 3, "type": "linear", "comm": 1, "access": KEY0, "record_size": 120, "max_records": 3},
                   {"no": 4, "type": "std", "comm": 3, "access": "EE EE", "size": 16, "data": "00" * 16}]},
        {"aid": TDES_APP.hex(" "), "key_type": "3k3des", "keys": [TDES_KEY.hex()],
         "files": [{"no": 1, "type": "std", "comm": 3, "access": KEY0, "size": 40}]}]}]}


class DesfireEv1Test(EmulatorTestCase):
    DECK = DECK

    def setUp(self):
        super().setUp()
        reader = self.open_reader()
        reader.set_mode(vorlex.Mode.ISO14443A)
        reader.iso14443a.activate()
        self.card = reader.desfire
        self.card.rats()

    def test_aes_session_enciphered_data_maced_values_and_records(self):
        card = self.card
        card.select_application(AES_APP)
        with self.assertRaisesResult(0xAE):  # wrong key
            card.authenticate_ev1(0, bytes(16))
        card.authenticate_ev1(0, AES_KEY, KeyType.AES)
        card.write_data_ex(1, DATA, comm=CommMode.ENCIPHERED)
        self.assertEqual(card.read_data_ex(1, comm=CommMode.ENCIPHERED), DATA)
        self.assertEqual(card.read_data_ex(1, offset=250, length=50, comm=CommMode.ENCIPHERED), DATA[250:])
        with self.assertRaisesResult(0xBE):  # beyond the file; the card ends the session
            card.read_data_ex(1, offset=290, length=20, comm=CommMode.ENCIPHERED)

        card.authenticate_ev1(0, AES_KEY)
        card.credit_ex(2, 25, comm=CommMode.MACED)
        card.commit_transaction()
        self.assertEqual(card.value_ex(2, comm=CommMode.MACED), 35)
        card.debit_ex(2, 5, comm=CommMode.MACED)
        card.commit_transaction()
        self.assertEqual(card.value(2), 30)  # an older command inside the session too

        card.write_record_ex(3, DATA[:120], comm=CommMode.MACED)
        card.commit_transaction()
        card.write_record_ex(3, DATA[120:240], comm=CommMode.MACED)
        card.commit_transaction()
        self.assertEqual(card.read_records_ex(3, comm=CommMode.MACED), DATA[:240])
        self.assertEqual(card.read_records_ex(3, count=1, comm=CommMode.MACED), DATA[120:240])

    def test_three_key_session_and_plain_reads_without_one(self):
        card = self.card
        card.select_application(TDES_APP)
        with self.assertRaisesResult(0xAE):  # the application's keys are not AES
            card.authenticate_ev1(0, TDES_KEY[:16])
        card.authenticate_ev1(0, TDES_KEY, KeyType.TDES_3K)
        card.write_data_ex(1, DATA[:40], comm=CommMode.ENCIPHERED)
        self.assertEqual(card.read_data_ex(1, comm=CommMode.ENCIPHERED), DATA[:40])
        self.assertEqual(card.card_uid(), UID)

        card.select_application(AES_APP)  # ends the session
        self.assertEqual(card.read_data_ex(4, length=4), bytes(4))  # free rights: in plain whatever the mode
        with self.assertRaisesResult(vorlex.RESULT_BAD_PARAM, kind=vorlex.ArgumentError):  # no session to encipher with
            card.read_data_ex(1, comm=CommMode.ENCIPHERED)
        with self.assertRaisesResult(vorlex.RESULT_BAD_PARAM):
            card.card_uid()

    def test_card_commands_and_a_new_application(self):
        card = self.card
        card.authenticate_ev1(0, PICC_KEY)
        self.assertEqual(card.df_names(), [DFName(AES_APP, 0xE110, bytes.fromhex("D2 76 00 00 85 01 01"))])
        free = card.free_memory()
        app = bytes.fromhex("C1 C2 C3")
        card.create_application_ex(app, 0x0F, 2, KeyType.TDES_3K, iso_file_id=0xE120, df_name=b"vorlex")
        self.assertIn(DFName(app, 0xE120, b"vorlex"), card.df_names())
        self.assertEqual(card.free_memory(), free)  # an application takes no file memory
        card.select_application(AES_APP)
        card.authenticate_ev1(0, AES_KEY)
        self.assertEqual(card.iso_file_ids(), [0xE104])

    def test_a_diversified_key_changed_in_and_authenticated_with(self):
        card = self.card
        card.select_application(AES_APP)
        card.authenticate_ev1(0, AES_KEY)
        own = diversify_key(KeyType.AES, AES_KEY, UID + AES_APP)
        card.change_key_ex(1, KeyType.AES, own, version=3, old_key=bytes(16))
        card.authenticate_ev1(1, own)
        self.assertEqual(card.get_key_version(1), 3)
        card.authenticate_ev1(0, AES_KEY)
        card.change_key_ex(0, KeyType.AES, own)  # the key in use: the session ends
        with self.assertRaisesResult(0xAE):
            card.authenticate_ev1(0, AES_KEY)
        card.authenticate_ev1(0, own)


class ArgumentTest(unittest.TestCase):
    def test_bad_arguments_are_refused_before_anything_is_sent(self):
        card = Desfire(None)  # no reader: a call that got as far as sending would fail otherwise
        for call, error, named in [
                (lambda: card.authenticate_ev1(0, bytes(24), KeyType.AES), ValueError, "key"),
                (lambda: card.authenticate_ev1(0, bytes(16), KeyType.TDES_3K), ValueError, "key"),
                (lambda: card.authenticate_ev1(14, bytes(16)), ValueError, "key_no"),
                (lambda: card.authenticate_ev1(0, bytes(16), "AES"), TypeError, "kind"),
                (lambda: card.read_data_ex(1, comm=2), ValueError, "comm"),
                (lambda: card.read_data_ex(1, length=1 << 24), ValueError, "length"),
                (lambda: card.write_data_ex(1, b""), ValueError, "data"),
                (lambda: card.write_data_ex(16, b"x"), ValueError, "file_no"),
                (lambda: card.credit_ex(1, 1 << 31), ValueError, "amount"),
                (lambda: card.change_key_ex(0, KeyType.AES, bytes(16), old_key=bytes(24)), ValueError, "old_key"),
                (lambda: card.change_key_ex(0, KeyType.AES, bytes(16), version=256), ValueError, "version"),
                (lambda: card.set_configuration(0, bytes(65)), ValueError, "data"),
                (lambda: card.create_application_ex(AES_APP, 0x0F, 1, KeyType.AES, df_name=b"x"), ValueError,
                 "iso_file_id"),
                (lambda: card.create_application_ex(AES_APP, 0x0F, 1, KeyType.AES, 0xE110, bytes(17)), ValueError,
                 "df_name")]:
            with self.subTest(named=named), self.assertRaises(error) as caught:
                call()
            self.assertIn(named, str(caught.exception))


class DiversifyKeyTest(unittest.TestCase):
    def test_published_example_and_input_limits(self):
        # The AES-128 example of NXP AN10922: UID, AID and system identifier.
        data = bytes.fromhex("04782E21801D80 3042F5 4E585020416275")
        master = bytes.fromhex("00112233445566778899AABBCCDDEEFF")
        self.assertEqual(diversify_key(KeyType.AES, master, data).hex().upper(), "A8DD63A3B89D54B37CA802473FDA9175")
        self.assertEqual(Desfire.diversify_key(KeyType.AES, master, data),
                         diversify_key(KeyType.AES, master, data))
        tdes = diversify_key(KeyType.TDES_3K, TDES_KEY, data[:15])
        self.assertEqual(len(tdes), 24)
        self.assertEqual([b & 1 for b in tdes[:8]], [b & 1 for b in TDES_KEY[:8]])  # the version stays
        for kind, key, data_, error in [
                (KeyType.AES, master, bytes(32), ValueError),      # input too long for two blocks
                (KeyType.TDES_2K, master, bytes(16), ValueError),  # Triple DES: at most 15
                (KeyType.AES, master, b"", ValueError),
                (KeyType.TDES_3K, master, data[:8], ValueError),    # a 16-byte key is no 3K3DES key
                (7, master, data, ValueError),
                ("AES", master, data, TypeError),
                (KeyType.AES, master, "text", TypeError)]:
            with self.subTest(kind=kind, data=data_), self.assertRaises(error):
                diversify_key(kind, key, data_)


if __name__ == "__main__":
    unittest.main()
