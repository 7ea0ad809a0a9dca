"""A client program of the installed package, written as an application would: scripts/test-package
type-checks it with mypy --strict (the package's exports, its py.typed marker and the types of what
it returns) and runs it against the default emulator on COM1."""

from typing import List, Optional

import vorlex
import vorlex.ndef
import vorlex.watch
from vorlex import CommMode, KeyType, Mode, Reader, Tag, VorlexError


def tags(reader: Reader) -> List[Tag]:
    reader.set_mode(Mode.ISO15693)
    return reader.iso15693.inventory()


def first_block(reader: Reader, uid_text: str) -> bytes:
    # The UID as the tool prints it, E0 first.
    return reader.iso15693.read_block(uid_text, 0).data


def mifare_block(reader: Reader, key: bytes) -> Optional[bytes]:
    reader.set_mode(vorlex.Mode.ISO14443A)
    card: vorlex.TypeACard = reader.iso14443a.activate(wake=True)
    while not card.is_mifare_classic:
        reader.iso14443a.halt()
        card = reader.iso14443a.activate()
    try:
        reader.iso14443a.authenticate(4, key, vorlex.KEY_A)
    except vorlex.AuthenticationError as e:
        code: int = e.code
        assert code == vorlex.STATUS_ISO14443A_CARD_ERROR and e.error_code == 0x03, e
        return None
    return reader.iso14443a.read_block(4)


def main() -> None:
    assert (int(KeyType.AES), int(CommMode.ENCIPHERED)) == (2, 3)
    assert vorlex.Result(vorlex.RESULT_NO_PORT).name == "NO_PORT"
    with Reader.open_serial(1) as reader:
        info: vorlex.ReaderInfo = reader.info()
        found = tags(reader)
        assert len(found) == 2, found
        assert first_block(reader, "E0 04 01 00 67 45 23 01") == b"VORL"
        assert mifare_block(reader, bytes(6)) is None
        assert mifare_block(reader, bytes.fromhex("A0A1A2A3A4A5")) is not None
        records: List[vorlex.ndef.Record] = vorlex.ndef.parse_message(
            vorlex.ndef.build_message([vorlex.ndef.uri_record("https://example.com")]))
        assert records[0].uri == "https://example.com"
        cards: List[vorlex.watch.Card] = vorlex.watch.scan(reader)
        assert cards, "no card in the field"
        print("client ok: reader type 0x%02X, %d cards" % (info.reader_type, len(cards)))
    try:
        reader.info()
    except VorlexError as e:
        assert e.code == vorlex.RESULT_NO_PORT


if __name__ == "__main__":
    main()
