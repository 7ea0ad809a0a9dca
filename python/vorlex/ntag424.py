"""NTAG 424 DNA tags (reader.ntag424): ISO/IEC 7816-4 wrapped commands in the tag's NDEF
application, EV2 authentication and secure messaging, file settings with secure dynamic messaging
(SDM), the read counter, and the tag's personalisation for SUN URLs.

Activate the tag first (Mode.ISO14443A, then reader.iso14443a.activate()), then rats() and
select_application(). After authenticate_ev2_first() every command runs in the EV2 session; an
answer whose MAC or padding fails raises IntegrityError (RESULT_INTEGRITY_ERROR), hands nothing
over and ends the session. vorlex.sun.verify() checks the URLs the tag then writes.
"""

import ctypes
from typing import Any, NamedTuple, Optional

from ._connection import CardErrors, Connection
from ._native import BytesLike, check_range, in_buffer, out_buffer
from .desfire import Desfire
from .desfire_ev1 import CommMode, comm_mode
from .errors import STATUS_ISO14443A_CARD_ERROR, Family
from . import ndef

__all__ = ["Ntag424", "FileSettings", "SdmSetup", "NDEF_FILE", "FILE_READ_KEY", "META_READ_KEY"]

_CARD_ERRORS = CardErrors(STATUS_ISO14443A_CARD_ERROR, Family.ISO14443A)
NDEF_FILE = 2
# The keys setup() gives the MAC (and file data) and the PICC data.
FILE_READ_KEY, META_READ_KEY = 1, 2
_PICC, _MAC, _ENC = "{picc}", "{mac}", "{enc}"


class FileSettings(NamedTuple):
    """A file's settings as GetFileSettings gives them: its size, communication mode, access
    rights (read, write, read-write, change nibbles, most significant first: 0xE000 is read free)
    and, when SDM is on, the SDM part as the tag sends it (options, SDM rights, offsets)."""

    size: int
    comm: CommMode
    access: int
    sdm: Optional[bytes]
    raw: bytes


class SdmSetup(NamedTuple):
    """What setup() wrote: the URL (placeholders as zeros) and where the tag mirrors into it."""

    url: str
    picc_data_offset: int
    mac_offset: int


def _key(key: BytesLike, what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    return in_buffer(key, 16, what)


class Ntag424:
    """The NTAG 424 DNA commands of one Reader. Every method raises VorlexError on a nonzero
    result: the tag's status (0xAE authentication error, 0x9D permission denied, 0xBE boundary,
    0x1E integrity, ...), the first byte of an ISO status word, or a library result; TypeError or
    ValueError for bad arguments, nothing sent.

    The card identifier is the one the reader's desfire.rats() (or rats() here) set.
    """

    def __init__(self, connection: Connection, desfire: Desfire) -> None:
        self._connection = connection
        self._desfire = desfire

    def _run(self, name: str, *args: Any) -> None:
        self._connection.run(name, self._desfire.cid, *args, card_errors=_CARD_ERRORS, status_family=Family.DESFIRE)

    def rats(self, cid: int = 0) -> bytes:
        """Starts the tag's ISO14443-4 protocol, as Desfire.rats() does; returns the ATS."""
        return self._desfire.rats(cid)

    def select_application(self) -> None:
        """Selects the NDEF application (D2760000850101); any session ends."""
        self._run("Ntag424_SelectApplication")

    def authenticate_ev2_first(self, key_no: int, key: BytesLike) -> None:
        """Authenticates with the tag's key `key_no` (0-4) and opens an EV2 session."""
        self._run("Ntag424_AuthenticateEV2First", check_range(key_no, 0, 4, "key_no"), _key(key, "key"))

    def authenticate_ev2_non_first(self, key_no: int, key: BytesLike) -> None:
        """Authenticates again inside the session: new session keys, the same TI and counter."""
        self._run("Ntag424_AuthenticateEV2NonFirst", check_range(key_no, 0, 4, "key_no"), _key(key, "key"))

    def file_settings(self, file_no: int) -> FileSettings:
        """The settings of file 1-3 (MACed in a session, plain outside)."""
        out, n = out_buffer(64), ctypes.c_int(0)
        self._run("Ntag424_GetFileSettings", check_range(file_no, 1, 3, "file_no"), out, 64, ctypes.byref(n))
        raw = bytes(out[:n.value])
        if len(raw) < 7:
            raise ValueError("settings of %d bytes" % len(raw))
        return FileSettings(int.from_bytes(raw[4:7], "little"), CommMode(raw[1] & 3 if raw[1] & 3 != 2 else 0),
                            (raw[3] << 8 | raw[2]) & 0xFFFF, raw[7:] if raw[1] & 0x40 else None, raw)

    def change_file_settings(self, file_no: int, settings: BytesLike) -> None:
        """Changes file `file_no`'s settings (enciphered; needs a session): option, access rights
        (2 bytes as the tag takes them), then the SDM options, SDM rights and offsets."""
        raw = bytes(settings)
        if not 1 <= len(raw) <= 32:
            raise ValueError("settings must be 1\u201332 bytes, not %d" % len(raw))
        self._run("Ntag424_ChangeFileSettings", check_range(file_no, 1, 3, "file_no"), in_buffer(raw, len(raw),
                  "settings"), len(raw))

    def read_data(self, file_no: int, offset: int = 0, length: int = 0, comm: int = CommMode.PLAIN) -> bytes:
        """Reads `length` bytes (0: to the end of the file) from `offset`; outside a session (a
        tap) a file with SDM on shows its mirrors afresh and counts the read."""
        room = check_range(length, 0, 256, "length") or 256
        data, n = out_buffer(room), ctypes.c_uint(0)
        self._run("Ntag424_ReadData", check_range(file_no, 1, 3, "file_no"), int(comm_mode(comm)),
                  check_range(offset, 0, 0xFFFFFF, "offset"), length, data, room, ctypes.byref(n))
        return bytes(data[:min(n.value, room)])

    def write_data(self, file_no: int, data: BytesLike, offset: int = 0, comm: int = CommMode.PLAIN) -> None:
        """Writes `data` (1-248 bytes plain, 240 MACed, 239 enciphered) at `offset`."""
        raw = bytes(data)
        if not 1 <= len(raw) <= 248:
            raise ValueError("data must be 1\u2013248 bytes, not %d" % len(raw))
        self._run("Ntag424_WriteData", check_range(file_no, 1, 3, "file_no"), int(comm_mode(comm)),
                  check_range(offset, 0, 0xFFFFFF, "offset"), in_buffer(raw, len(raw), "data"), len(raw))

    def change_key(self, key_no: int, new_key: BytesLike, version: int = 0, old_key: Optional[BytesLike] = None) -> None:
        """Changes key `key_no` (needs a session with key 0); old_key is needed for keys 1-4.
        Changing key 0 ends the session."""
        old = _key(old_key, "old_key") if old_key is not None else None
        self._run("Ntag424_ChangeKey", check_range(key_no, 0, 4, "key_no"), _key(new_key, "new_key"),
                  check_range(version, 0, 255, "version"), old)

    def card_uid(self) -> bytes:
        """The tag's 7-byte UID, enciphered on the way (needs a session)."""
        uid = out_buffer(7)
        self._run("Ntag424_GetCardUID", uid)
        return bytes(uid)

    def read_counter(self, file_no: int = NDEF_FILE) -> int:
        """The SDM read counter of the file (needs a session)."""
        n = ctypes.c_uint(0)
        self._run("Ntag424_GetFileCounters", check_range(file_no, 1, 3, "file_no"), ctypes.byref(n))
        return n.value

    def signature(self) -> bytes:
        """The tag's 56-byte originality signature as it sends it (not checked)."""
        sig = out_buffer(56)
        self._run("Ntag424_ReadSignature", sig)
        return bytes(sig)

    def read_url(self) -> str:
        """A tap: the URL of the NDEF file's URI record, read without a key."""
        self.select_application()
        data = self.read_data(NDEF_FILE)
        length = int.from_bytes(data[:2], "big")
        records = ndef.parse_message(data[2:2 + length]) if 0 < length <= len(data) - 2 else []
        uri = records[0].uri if records else None
        if uri is None:
            raise ValueError("the NDEF file holds no URI record")
        return uri

    def setup(self, url_template: str, key0: BytesLike, new_key0: BytesLike, meta_key: BytesLike, file_key: BytesLike,
              old_meta_key: BytesLike = bytes(16), old_file_key: BytesLike = bytes(16),
              file_data: Optional[bytes] = None) -> SdmSetup:
        """Personalises the tag for SUN URLs, as 'vorlex ntag424 setup' does: writes the URL with
        {picc} and {mac} as 32 and 16 placeholder digits, turns SDM on (PICC data under key 2, a
        MAC under key 1 over the URL from the PICC data up to the MAC; the file free to read,
        written and changed with key 0) and changes keys 2, 1 and then 0. An {enc} between them,
        with file_data (16, 32, 48 or 64 bytes), has the tag mirror file_data enciphered under key 1.

        Raises:
            ValueError: a template without {picc} then {mac} once each ({enc} between, with
                file_data), or too long for the file.
            VorlexError: as the class says (0xAE: key0 is not the tag's key 0).
        """
        picc, enc, mac = url_template.find(_PICC), url_template.find(_ENC), url_template.find(_MAC)
        if picc < 0 or mac < picc or url_template.count(_PICC) != 1 or url_template.count(_MAC) != 1 or (
                enc >= 0 and (url_template.count(_ENC) != 1 or not picc < enc < mac)):
            raise ValueError("the URL template holds {picc} once, then {mac} once ({enc} between)")
        if (enc >= 0) != (file_data is not None):
            raise ValueError("file_data goes with an {enc} in the URL template")
        data = b"" if file_data is None else bytes(file_data)
        if file_data is not None and (not data or len(data) % 16 or len(data) > 64):
            raise ValueError("file_data must be 16, 32, 48 or 64 bytes, not %d" % len(data))
        # Left to right, so that the places found stay where they are.
        raw = url_template.encode("utf-8")
        picc_at = raw.find(_PICC.encode())
        raw = raw.replace(_PICC.encode(), b"0" * 32)
        enc_at = raw.find(_ENC.encode())
        if enc_at >= 0:
            raw = raw.replace(_ENC.encode(), data + b"0" * len(data))
        mac_at = raw.find(_MAC.encode())
        raw = raw.replace(_MAC.encode(), b"0" * 16)
        message = ndef.build_message([ndef.uri_record(raw.decode("utf-8", "surrogateescape"))])
        file = len(message).to_bytes(2, "big") + message
        if len(file) > 248:
            raise ValueError("the URL does not fit one write to the tag's NDEF file")

        def offset(at: int) -> int:  # the URI's text ends the message
            return len(file) - (len(raw) - at)

        self.select_application()
        self.authenticate_ev2_first(0, key0)
        self.write_data(NDEF_FILE, file)
        settings = bytes([0x40, 0x00, 0xE0, 0xD1 if enc_at >= 0 else 0xC1, 0xF0 | FILE_READ_KEY,
                          META_READ_KEY << 4 | FILE_READ_KEY])
        fields = [offset(picc_at), offset(picc_at)]
        if enc_at >= 0:
            fields += [offset(enc_at), 2 * len(data)]
        settings += b"".join(v.to_bytes(3, "little") for v in fields + [offset(mac_at)])
        self.change_file_settings(NDEF_FILE, settings)
        self.change_key(META_READ_KEY, meta_key, 1, old_meta_key)
        self.change_key(FILE_READ_KEY, file_key, 1, old_file_key)
        self.change_key(0, new_key0, 1, key0)
        shown = raw if enc_at < 0 else raw[:enc_at] + b"0" * len(data) + raw[enc_at + len(data):]
        return SdmSetup(shown.decode("utf-8", "surrogateescape"), offset(picc_at), offset(mac_at))
