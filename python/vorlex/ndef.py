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

import ctypes
import functools
from dataclasses import dataclass
from typing import Any, Callable, List, Optional, Protocol, Sequence, Tuple

from . import _native
from .errors import RESULT_BAD_PARAM, RESULT_BAD_RESPONSE, RESULT_OK, Family, status_text

TNF_EMPTY = 0x00
TNF_WELL_KNOWN = 0x01
TNF_MEDIA = 0x02
TNF_ABSOLUTE_URI = 0x03
TNF_EXTERNAL = 0x04
TNF_UNKNOWN = 0x05
TNF_UNCHANGED = 0x06


class NdefError(ValueError):
    """Bytes that are no NDEF message (or no NDEF TLV), and what is wrong with them."""


# The codec is the library's (the Ndef_ functions); what follows gives it Python's shape.

# A library writer bound to its inputs: (buffer, size, out-length) -> result.
_Writer = Callable[[Any, int, Any], Any]


def _in(data: bytes, what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    return _native.in_buffer(data, len(data), what)


def _written(write: _Writer, start: bytes = b"") -> Tuple[int, bytes]:
    """Runs a library writer as its header asks: for the room first (with the buffer holding
    `start`), then into that room. (result, the bytes written on RESULT_OK)."""
    buffer = _native.out_buffer(len(start))
    ctypes.memmove(buffer, start, len(start))
    needed = ctypes.c_uint(0)
    result = int(write(buffer if start else None, len(start), ctypes.byref(needed)))
    if result == RESULT_OK:
        return result, bytes(buffer[:needed.value])
    if result != RESULT_BAD_PARAM or needed.value <= len(start):
        return result, b""
    buffer = _native.out_buffer(needed.value)
    ctypes.memmove(buffer, start, len(start))
    length = ctypes.c_uint(0)
    result = int(write(buffer, needed.value, ctypes.byref(length)))
    return result, bytes(buffer[:length.value]) if result == RESULT_OK else b""


def _reason(error: "ctypes.c_ubyte") -> str:
    return status_text(Family.NDEF, error.value)


@functools.lru_cache(maxsize=None)
def _uri_prefixes() -> Tuple[str, ...]:
    """The prefixes the library abbreviates, by code: the URI of each one-byte payload it reads."""
    prefixes: List[str] = []
    while True:
        code = bytes([len(prefixes)])
        result, uri = _written(lambda out, size, length: _native.function("Ndef_DecodeUri")(
            _in(code, "payload"), 1, out, size, length, None))
        if result != RESULT_OK:
            return tuple(prefixes)
        prefixes.append(uri.decode("ascii"))


def __getattr__(name: str) -> Tuple[str, ...]:
    """URI_PREFIXES: the prefixes a URI record abbreviates to one byte, by code, as the library
    knows them (asked on first use, so that importing the module needs no library)."""
    if name == "URI_PREFIXES":
        return _uri_prefixes()
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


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
        if not self._is(b"U"):
            return None
        payload = self.payload
        result, uri = _written(lambda out, size, length: _native.function("Ndef_DecodeUri")(
            _in(payload, "payload"), len(payload), out, size, length, None))
        return uri.decode("utf-8", "replace") if result == RESULT_OK else None

    @property
    def text(self) -> Optional[Tuple[str, str]]:
        """(language code, text) of a Text record (UTF-16 read too); None for any other record."""
        if not self._is(b"T"):
            return None
        payload = self.payload
        lang = _native.out_buffer(63)
        lang_len = ctypes.c_uint(0)
        result, text = _written(lambda out, size, length: _native.function("Ndef_DecodeText")(
            _in(payload, "payload"), len(payload), lang, ctypes.byref(lang_len), out, size, length, None))
        if result != RESULT_OK:
            return None
        return bytes(lang[:lang_len.value]).decode("ascii", "replace"), text.decode("utf-8", "replace")

    def _is(self, record_type: bytes) -> bool:
        return self.tnf == TNF_WELL_KNOWN and self.type == record_type


def uri_record(uri: str) -> Record:
    """A URI record, its prefix abbreviated to the code of the longest one that matches."""
    raw = uri.encode("utf-8")
    _, payload = _written(lambda out, size, length: _native.function("Ndef_EncodeUri")(
        _in(raw, "uri"), len(raw), out, size, length))
    return Record(TNF_WELL_KNOWN, b"U", payload)


def text_record(text: str, lang: str = "en") -> Record:
    """A Text record in UTF-8 with its language code (1-63 printable ASCII characters)."""
    code, raw = lang.encode("ascii"), text.encode("utf-8")
    result, payload = _written(lambda out, size, length: _native.function("Ndef_EncodeText")(
        _in(code, "lang"), len(code), _in(raw, "text"), len(raw), 0, out, size, length))
    if result != RESULT_OK:
        raise ValueError("the language code needs 1-63 printable ASCII characters, not %r" % lang)
    return Record(TNF_WELL_KNOWN, b"T", payload)


def build_message(records: Sequence[Record]) -> bytes:
    """The message of these records: MB on the first, ME on the last, short records where the
    payload is under 256 bytes."""
    message = b""
    for i, r in enumerate(records):
        so_far = message
        result, message = _written(lambda out, size, length: _native.function("Ndef_AppendRecord")(
            out, size, len(so_far), r.tnf, _in(r.type, "type"), len(r.type), _in(r.id, "id"), len(r.id),
            _in(r.payload, "payload"), len(r.payload), length), so_far)
        if result != RESULT_OK:
            raise ValueError("record %d: a type name format other than 0-5, content in an empty record, "
                             "or a type or ID over 255 bytes" % i)
    return message


def parse_message(message: bytes) -> List[Record]:
    """The records of a message.

    Raises:
        NdefError: a record cut short, a first record without MB, MB on a later one, bytes after
            the record with ME, none with ME, a chunked record (not joined here), or a reserved
            type name format.
    """
    raw = bytes(message)
    records: List[Record] = []
    buffer = _in(raw, "message")
    at = ctypes.c_uint(0)
    tnf = ctypes.c_int(0)
    places = [ctypes.c_uint(0) for _ in range(6)]
    error = ctypes.c_ubyte(0)
    while True:
        result = _native.function("Ndef_NextRecord")(
            buffer, len(raw), ctypes.byref(at), ctypes.byref(tnf), *[ctypes.byref(p) for p in places],
            ctypes.byref(error))
        if result != RESULT_OK:
            raise NdefError(_reason(error) if not raw else "record %d: %s" % (len(records), _reason(error)))
        type_at, type_len, id_at, id_len, payload_at, payload_len = (p.value for p in places)
        records.append(Record(tnf.value, raw[type_at:type_at + type_len],
                              raw[payload_at:payload_at + payload_len], raw[id_at:id_at + id_len]))
        if at.value >= len(raw):
            return records


def ndef_tlv(message: bytes) -> bytes:
    """The NDEF TLV of a message, followed by the terminator TLV."""
    raw = bytes(message)
    result, tlv = _written(lambda out, size, length: _native.function("Ndef_WrapTlv")(
        _in(raw, "message"), len(raw), out, size, length))
    if result != RESULT_OK:
        raise ValueError("a message over 65534 bytes does not fit a TLV")
    return tlv


def find_ndef_tlv(area: bytes) -> bytes:
    """The message in the first NDEF TLV of a tag's data area (NULL TLVs and other TLVs skipped).

    Raises:
        NdefError: no NDEF TLV before the terminator or the end, or one running past the end.
    """
    raw = bytes(area)
    at, length = ctypes.c_uint(0), ctypes.c_uint(0)
    error = ctypes.c_ubyte(0)
    result = _native.function("Ndef_FindTlv")(_in(raw, "area"), len(raw), ctypes.byref(at), ctypes.byref(length),
                                              ctypes.byref(error))
    if result != RESULT_OK:
        raise NdefError(_reason(error) if result == RESULT_BAD_RESPONSE else "no area to search")
    return raw[at.value:at.value + length.value]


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
