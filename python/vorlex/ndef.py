"""NDEF messages: records, the well-known URI and Text types, and the TLV that holds a message on
an NFC Forum Type 2 tag (a MIFARE Ultralight).

    import vorlex, vorlex.ndef as ndef

    message = ndef.build_message([ndef.uri_record("https://example.com")])
    records = ndef.parse_message(message)
    records[0].uri                       # 'https://example.com'

    with vorlex.Reader.open_serial(1) as reader:
        ndef.write_type2(reader, message)   # the first Ultralight in the field
        ndef.read_type2(reader)             # [Record(..., uri='https://example.com')]
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Protocol, Sequence, Tuple

TNF_EMPTY = 0x00
TNF_WELL_KNOWN = 0x01
TNF_MEDIA = 0x02
TNF_ABSOLUTE_URI = 0x03
TNF_EXTERNAL = 0x04
TNF_UNKNOWN = 0x05
TNF_UNCHANGED = 0x06

_MB, _ME, _CF, _SR, _IL = 0x80, 0x40, 0x20, 0x10, 0x08
_NULL_TLV, _NDEF_TLV, _TERMINATOR_TLV = 0x00, 0x03, 0xFE

# The prefixes a URI record abbreviates to one byte, by code.
URI_PREFIXES: Tuple[str, ...] = (
    "", "http://www.", "https://www.", "http://", "https://", "tel:", "mailto:",
    "ftp://anonymous:anonymous@", "ftp://ftp.", "ftps://", "sftp://", "smb://", "nfs://", "ftp://",
    "dav://", "news:", "telnet://", "imap:", "rtsp://", "urn:", "pop:", "sip:", "sips:", "tftp:",
    "btspp://", "btl2cap://", "btgoep://", "tcpobex://", "irdaobex://", "file://", "urn:epc:id:",
    "urn:epc:tag:", "urn:epc:pat:", "urn:epc:raw:", "urn:epc:", "urn:nfc:")


class NdefError(ValueError):
    """Bytes that are no NDEF message (or no NDEF TLV), and what is wrong with them."""


@dataclass(frozen=True)
class Record:
    """One NDEF record: its type name format, type, ID and payload."""

    tnf: int
    type: bytes
    payload: bytes
    id: bytes = b""

    @property
    def uri(self) -> Optional[str]:
        """The URI of a URI record, its prefix written out; None for any other record."""
        if not self._is(b"U") or not self.payload or self.payload[0] >= len(URI_PREFIXES):
            return None
        return URI_PREFIXES[self.payload[0]] + self.payload[1:].decode("utf-8", "replace")

    @property
    def text(self) -> Optional[Tuple[str, str]]:
        """(language code, text) of a Text record; None for any other record."""
        if not self._is(b"T") or not self.payload:
            return None
        status = self.payload[0]
        end = 1 + (status & 0x3F)
        if end > len(self.payload):
            return None
        lang = self.payload[1:end].decode("ascii", "replace")
        body = self.payload[end:]
        if status & 0x80:
            # UTF-16 with a byte order mark, else big-endian
            encoding = "utf-16" if body[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-16-be"
            return lang, body.decode(encoding, "replace")
        return lang, body.decode("utf-8", "replace")

    def _is(self, record_type: bytes) -> bool:
        return self.tnf == TNF_WELL_KNOWN and self.type == record_type


def uri_record(uri: str) -> Record:
    """A URI record, its prefix abbreviated to the code of the longest one that matches."""
    code = max((c for c in range(1, len(URI_PREFIXES)) if uri.startswith(URI_PREFIXES[c])),
               key=lambda c: len(URI_PREFIXES[c]), default=0)
    return Record(TNF_WELL_KNOWN, b"U", bytes([code]) + uri[len(URI_PREFIXES[code]):].encode("utf-8"))


def text_record(text: str, lang: str = "en") -> Record:
    """A Text record in UTF-8 with its language code (1-63 ASCII characters)."""
    code = lang.encode("ascii")
    if not 1 <= len(code) <= 63:
        raise ValueError("the language code needs 1-63 characters, not %d" % len(code))
    return Record(TNF_WELL_KNOWN, b"T", bytes([len(code)]) + code + text.encode("utf-8"))


def build_message(records: Sequence[Record]) -> bytes:
    """The message of these records: MB on the first, ME on the last, short records where the
    payload is under 256 bytes."""
    out = bytearray()
    for i, r in enumerate(records):
        if len(r.type) > 255 or len(r.id) > 255:
            raise ValueError("record %d: a type or ID over 255 bytes" % i)
        short = len(r.payload) < 256
        header = (r.tnf & 0x07) | (_MB if i == 0 else 0) | (_ME if i == len(records) - 1 else 0)
        header |= (_SR if short else 0) | (_IL if r.id else 0)
        out += bytes([header, len(r.type)])
        out += bytes([len(r.payload)]) if short else len(r.payload).to_bytes(4, "big")
        if r.id:
            out.append(len(r.id))
        out += r.type + r.id + r.payload
    return bytes(out)


def parse_message(message: bytes) -> List[Record]:
    """The records of a message.

    Raises:
        NdefError: a record cut short, a first record without MB, MB on a later one, bytes after
            the record with ME, none with ME, a chunked record (not joined here), or a reserved
            type name format.
    """
    records: List[Record] = []
    i = 0
    if not message:
        raise NdefError("the message is empty")
    while i < len(message):
        where = "record %d: " % len(records)
        header = message[i]
        i += 1
        if bool(header & _MB) != (not records):
            raise NdefError(where + ("MB set on a record after the first" if records
                                     else "the first record lacks MB"))
        if header & _CF:
            raise NdefError(where + "a chunked record (not supported)")
        tnf = header & 0x07
        if tnf in (TNF_UNCHANGED, 0x07):
            raise NdefError(where + "type name format %d outside a chunk" % tnf)
        sizes = 1 + (1 if header & _SR else 4) + (1 if header & _IL else 0)
        if i + sizes > len(message):
            raise NdefError(where + "cut short in its header")
        type_length = message[i]
        i += 1
        width = 1 if header & _SR else 4
        payload_length = int.from_bytes(message[i:i + width], "big")
        i += width
        id_length = 0
        if header & _IL:
            id_length = message[i]
            i += 1
        end = i + type_length + id_length + payload_length
        if end > len(message):
            raise NdefError(where + "its type, ID or payload runs past the end of the message")
        record_type = message[i:i + type_length]
        record_id = message[i + type_length:i + type_length + id_length]
        payload = message[i + type_length + id_length:end]
        if tnf == TNF_EMPTY and (record_type or record_id or payload):
            raise NdefError(where + "an empty record with content")
        records.append(Record(tnf, bytes(record_type), bytes(payload), bytes(record_id)))
        i = end
        if header & _ME:
            if i != len(message):
                raise NdefError("bytes after the last record (ME)")
            return records
    raise NdefError("the last record lacks ME")


def ndef_tlv(message: bytes) -> bytes:
    """The NDEF TLV of a message, followed by the terminator TLV."""
    if len(message) > 0xFFFE:
        raise ValueError("a message over 65534 bytes does not fit a TLV")
    length = bytes([len(message)]) if len(message) < 0xFF else b"\xff" + len(message).to_bytes(2, "big")
    return bytes([_NDEF_TLV]) + length + message + bytes([_TERMINATOR_TLV])


def find_ndef_tlv(area: bytes) -> bytes:
    """The message in the first NDEF TLV of a tag's data area (NULL TLVs and other TLVs skipped).

    Raises:
        NdefError: no NDEF TLV before the terminator or the end, or one running past the end.
    """
    i = 0
    while i < len(area):
        tag = area[i]
        i += 1
        if tag == _NULL_TLV:
            continue
        if tag == _TERMINATOR_TLV or i >= len(area):
            break
        length = area[i]
        i += 1
        if length == 0xFF:
            length = int.from_bytes(area[i:i + 2], "big")
            i += 2
        if tag == _NDEF_TLV:
            if i + length > len(area):
                raise NdefError("the NDEF TLV runs past the end of the data area")
            return bytes(area[i:i + length])
        i += length
    raise NdefError("no NDEF message on the tag")


class _TypeA(Protocol):
    def activate(self, wake: bool = ...) -> object: ...
    def halt(self) -> None: ...
    def read_block(self, block: int) -> bytes: ...
    def write_block(self, block: int, data: bytes) -> None: ...


class _Reader(Protocol):
    @property
    def iso14443a(self) -> _TypeA: ...
    def set_mode(self, mode: int) -> None: ...


_ISO14443A_MODE = 0x05  # Mode.ISO14443A
_SAK_ULTRALIGHT = 0x00
_CC_PAGE, _FIRST_DATA_PAGE = 3, 4


def _activate_ultralight(reader: _Reader) -> None:
    """Switches to ISO14443A and activates the first Ultralight, halting the cards before it."""
    reader.set_mode(_ISO14443A_MODE)
    a = reader.iso14443a
    card = a.activate(wake=True)
    for _ in range(16):
        if getattr(card, "sak", None) == _SAK_ULTRALIGHT:
            return
        a.halt()
        card = a.activate()
    raise NdefError("no Ultralight in the field")


def _capability_container(reader: _Reader, for_write: bool) -> int:
    """The data area's size from page 3, once the tag is seen to be NDEF-formatted."""
    cc = reader.iso14443a.read_block(_CC_PAGE)[:4]
    if cc[0] != 0xE1:
        raise NdefError("the Ultralight is not NDEF-formatted (no capability container)")
    if cc[3] >> 4:
        raise NdefError("the tag does not allow reading its NDEF message")
    if for_write and cc[3] & 0x0F:
        raise NdefError("the tag's NDEF message is read-only")
    return cc[2] * 8


def read_type2(reader: _Reader) -> List[Record]:
    """The records on the first Ultralight in the field (an NFC Forum Type 2 tag)."""
    _activate_ultralight(reader)
    size = _capability_container(reader, False)
    area = b"".join(reader.iso14443a.read_block(_FIRST_DATA_PAGE + p) for p in range(0, size // 4, 4))
    return parse_message(find_ndef_tlv(area[:size]))


def write_type2(reader: _Reader, message: bytes) -> None:
    """Replaces the message on the first Ultralight in the field. The page holding the message's
    length is written last, with length 0 first, so an interrupted write leaves an empty message."""
    _activate_ultralight(reader)
    size = _capability_container(reader, True)
    tlv = ndef_tlv(message)
    if len(tlv) > size:
        raise NdefError("the message needs %d bytes; the tag holds %d" % (len(tlv), size))
    tlv += bytes(-len(tlv) % 4)
    pages = [tlv[i:i + 4] for i in range(0, len(tlv), 4)]
    first = pages[0]
    empty = first[:2] + b"\x00\x00" if first[1] == 0xFF else first[:1] + b"\x00" + first[2:]
    order = [(0, empty)] + list(enumerate(pages))[1:] + [(0, first)]
    for page, data in order:
        reader.iso14443a.write_block(_FIRST_DATA_PAGE + page, data + bytes(12))
