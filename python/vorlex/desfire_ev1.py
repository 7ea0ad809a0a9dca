"""DESFire EV1: AES and three-key Triple DES authentication, data of any length in every
communication mode, key changes of every type, the card commands that came with EV1, and key
diversification.

After authenticate_ev1() every DESFire command of the connection runs in the EV1 session: its
answers carry the card's CMAC, which the library checks; an answer that fails raises VorlexError
RESULT_INTEGRITY_ERROR, hands nothing over and ends the session. The session also ends where the
card ends it: another application selected, a card status other than 0x00, a change of the key in
use, a failed exchange.
"""

import ctypes
import enum
from typing import Any, List, NamedTuple, Optional

from ._native import BytesLike, check_byte, check_range, function, in_buffer, out_buffer
from .errors import RESULT_OK, error


class KeyType(enum.IntEnum):
    """The cipher of a DESFire key."""

    TDES_2K = 0  # two-key Triple DES, 16 bytes (equal halves: single DES)
    TDES_3K = 1  # three-key Triple DES, 24 bytes
    AES = 2      # AES-128, 16 bytes


class CommMode(enum.IntEnum):
    """How a file's data travel: its communication settings."""

    PLAIN = 0
    MACED = 1       # with the session's MAC (EV1: CMAC)
    ENCIPHERED = 3  # enciphered under the session key, with a CRC


class DFName(NamedTuple):
    """An application that has a DF name: its AID (card order), ISO file ID and name."""

    aid: bytes
    iso_file_id: int
    name: bytes


KEY_SIZES = {KeyType.TDES_2K: 16, KeyType.TDES_3K: 24, KeyType.AES: 16}

_MAX_3_BYTES = 0xFFFFFF
# The room a read gets when the caller gives no byte count (a whole file, or records): more than
# the memory of any DESFire card.
_WHOLE_READ_ROOM = 1 << 16
_ISO_ID_ROOM = 2 * 32       # a 2-byte ID for each of at most 32 files
_DF_NAMES_ROOM = 28 * 22    # length byte, AID, ISO ID and a 16-byte name for 28 applications


def key_type(value: Any, what: str = "key_type") -> KeyType:
    """value as a KeyType (a KeyType or its int value); TypeError or ValueError naming `what`."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("%s must be a KeyType, not %s" % (what, type(value).__name__))
    try:
        return KeyType(value)
    except ValueError:
        raise ValueError("%s must be KeyType.TDES_2K, TDES_3K or AES, not %r" % (what, value)) from None


def comm_mode(value: Any) -> CommMode:
    """value as a CommMode (a CommMode or 0, 1, 3); TypeError or ValueError naming comm."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("comm must be a CommMode, not %s" % type(value).__name__)
    try:
        return CommMode(value)
    except ValueError:
        raise ValueError("comm must be CommMode.PLAIN (0), MACED (1) or ENCIPHERED (3), not %r" % (value,)) from None


def key_bytes(key: BytesLike, kind: KeyType, what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    """A key of type `kind` for the library; an 8-byte single-DES key is taken as two equal halves."""
    if kind == KeyType.TDES_2K:
        raw = bytes(in_buffer(key, (8, 16), what))
        return in_buffer(raw * 2 if len(raw) == 8 else raw, 16, what)
    return in_buffer(key, KEY_SIZES[kind], what)


def diversify_key(kind: int, master_key: BytesLike, data: BytesLike) -> bytes:
    """A card's own key derived from a master key and what identifies the card (NXP AN10922), so
    that a host keeps only the master key and one card's key gives away no other. Sends nothing.

    Args:
        kind: the KeyType of both keys.
        master_key: 16, 24 or 16 bytes by kind (8 for a single-DES TDES_2K key).
        data: the diversification input (UID, AID, system name, ...): 1-31 bytes for AES, 1-15
            for the Triple DES types; the same bytes each time for the same card.

    Returns:
        The diversified key, as long as master_key (16 for an 8-byte one). Triple DES keys keep
        the master key's version in the low bits of their first 8 bytes.

    Raises:
        TypeError, ValueError: a bad kind, master_key or data.
    """
    k = key_type(kind, "kind")
    master = key_bytes(master_key, k, "master_key")
    if isinstance(data, (int, str)):
        raise TypeError("data must be bytes-like, not %s" % type(data).__name__)
    raw = bytes(data)
    limit = 31 if k == KeyType.AES else 15
    if not 1 <= len(raw) <= limit:
        raise ValueError("data must be 1\u2013%d bytes for %s, not %d" % (limit, k.name, len(raw)))
    out = out_buffer(len(master))
    result = function("Desfire_DiversifyKey")(int(k), master, in_buffer(raw, len(raw), "data"), len(raw), out)
    if result != RESULT_OK:
        raise error(result, function="Desfire_DiversifyKey")
    return bytes(out)


def _file(file_no: int) -> int:
    return check_range(file_no, 0, 15, "file_no")


def _bytes(data: BytesLike, low: int, high: int, what: str) -> bytes:
    if isinstance(data, (int, str)):
        raise TypeError("%s must be bytes-like, not %s" % (what, type(data).__name__))
    raw = bytes(data)
    if not low <= len(raw) <= high:
        raise ValueError("%s must be %d\u2013%d bytes, not %d" % (what, low, high, len(raw)))
    return raw


class DesfireEv1:
    """The EV1 commands of the Desfire class (reader.desfire). Errors as the Desfire class says;
    besides, RESULT_INTEGRITY_ERROR (0x33) when an answer fails its CMAC, MAC, CRC or padding
    (nothing handed over, the session ended) and RESULT_BAD_PARAM for a mode the session cannot
    give (MACed or enciphered without a session)."""

    def _run(self, name: str, *args: Any, cid: Optional[int] = None) -> None:
        raise NotImplementedError

    diversify_key = staticmethod(diversify_key)

    def authenticate_ev1(self, key_no: int, key: BytesLike, kind: int = KeyType.AES) -> None:
        """Authenticates with key `key_no` of the selected application (or of the card) and opens
        an EV1 session: AES (0xAA) or, for the Triple DES types, the ISO method (0x1A).

        Args:
            key_no: the key number, 0-13 (0 at the card level).
            key: 16 bytes (AES, TDES_2K; 8 for a single-DES key) or 24 (TDES_3K).
            kind: the key's KeyType, which must be the application's.

        Raises:
            VorlexError: 0xAE for a wrong key or another key type (the card's status, or
                RESULT_AUTH_ERROR when the card's proof does not match), 0x40 no such key.
            TypeError, ValueError: a bad key_no, key or kind; nothing sent.
        """
        k = key_type(kind, "kind")
        number = check_range(key_no, 0, 13, "key_no")
        raw = key_bytes(key, k, "key")
        if k == KeyType.AES:
            self._run("Desfire_AuthenticateAES", number, raw)
        else:
            self._run("Desfire_AuthenticateISO", number, int(k), raw)

    def authenticate_ev2_first(self, key_no: int, key: BytesLike) -> None:
        """Authenticates with AES key `key_no` by AuthenticateEV2First and opens an EV2 session
        (EV2 secure messaging: every command after it MACed, the file's mode for data; a DESFire
        EV2/EV3 card whose EV1 authentication is off takes only this).

        Raises:
            VorlexError: 0xAE for a wrong key or a key of another type, 0x40 no such key.
            TypeError, ValueError: a bad key_no or key; nothing sent.
        """
        self._run("Desfire_AuthenticateEV2First", check_range(key_no, 0, 13, "key_no"), in_buffer(key, 16, "key"))

    def authenticate_ev2_non_first(self, key_no: int, key: BytesLike) -> None:
        """Authenticates again inside an EV2 session: new session keys, the same transaction
        identifier and command counter (ArgumentError RESULT_BAD_PARAM outside one)."""
        self._run("Desfire_AuthenticateEV2NonFirst", check_range(key_no, 0, 13, "key_no"), in_buffer(key, 16, "key"))

    def _read(self, name: str, file_no: int, offset: int, length: int, comm: int, room: int) -> bytes:
        data, count = out_buffer(room), ctypes.c_uint(0)
        self._run(name, _file(file_no), int(comm_mode(comm)), check_range(offset, 0, _MAX_3_BYTES, "offset"),
                  check_range(length, 0, _MAX_3_BYTES, "length"), data, room, ctypes.byref(count))
        return bytes(data[:min(count.value, room)])

    def read_data_ex(self, file_no: int, offset: int = 0, length: int = 0, comm: int = CommMode.PLAIN) -> bytes:
        """Reads `length` bytes (0: the rest of the file, up to 65536) of a data file from
        `offset`, in the file's communication mode, over as many frames as it takes.

        Raises:
            VorlexError: as the class says (0xF0 no such file, 0xBE outside the file, 0x9D or
                0xAE no right to read; RESULT_BAD_RESPONSE for a rest of a file beyond 65536 bytes:
                give the length then).
            TypeError, ValueError: a bad file_no, offset, length or comm; nothing sent.
        """
        room = check_range(length, 0, _MAX_3_BYTES, "length") or _WHOLE_READ_ROOM
        return self._read("Desfire_ReadDataEx", file_no, offset, length, comm, room)

    def read_records_ex(self, file_no: int, offset: int = 0, count: int = 0, comm: int = CommMode.PLAIN) -> bytes:
        """Reads `count` records (0: all) from record `offset` (0: the newest) on, oldest first,
        back to back, in the file's communication mode (at most 65536 bytes in one call)."""
        return self._read("Desfire_ReadRecordsEx", file_no, offset, check_range(count, 0, _MAX_3_BYTES, "count"),
                          comm, _WHOLE_READ_ROOM)

    def _write(self, name: str, file_no: int, data: BytesLike, offset: int, comm: int) -> None:
        raw = _bytes(data, 1, _MAX_3_BYTES, "data")
        self._run(name, _file(file_no), int(comm_mode(comm)), check_range(offset, 0, _MAX_3_BYTES, "offset"),
                  len(raw), in_buffer(raw, len(raw), "data"))

    def write_data_ex(self, file_no: int, data: BytesLike, offset: int = 0, comm: int = CommMode.PLAIN) -> None:
        """Writes `data` (any length) to a data file from `offset` in the file's communication
        mode, in as many frames as the card's frame size needs (backup files: until commit)."""
        self._write("Desfire_WriteDataEx", file_no, data, offset, comm)

    def write_record_ex(self, file_no: int, data: BytesLike, offset: int = 0, comm: int = CommMode.PLAIN) -> None:
        """Writes `data` into the record being added (from `offset` within it), pending until
        commit_transaction()."""
        self._write("Desfire_WriteRecordEx", file_no, data, offset, comm)

    def value_ex(self, file_no: int, comm: int = CommMode.PLAIN) -> int:
        """The committed value of a value file (a signed 32-bit int), in its communication mode."""
        value = ctypes.c_int(0)
        self._run("Desfire_GetValueEx", _file(file_no), int(comm_mode(comm)), ctypes.byref(value))
        return value.value

    def _value_change(self, name: str, file_no: int, amount: int, comm: int) -> None:
        self._run(name, _file(file_no), int(comm_mode(comm)), check_range(amount, -2 ** 31, 2 ** 31 - 1, "amount"))

    def credit_ex(self, file_no: int, amount: int, comm: int = CommMode.PLAIN) -> None:
        """Adds `amount` to a value file, pending until commit_transaction()."""
        self._value_change("Desfire_CreditEx", file_no, amount, comm)

    def debit_ex(self, file_no: int, amount: int, comm: int = CommMode.PLAIN) -> None:
        """Takes `amount` from a value file, pending until commit_transaction()."""
        self._value_change("Desfire_DebitEx", file_no, amount, comm)

    def limited_credit_ex(self, file_no: int, amount: int, comm: int = CommMode.PLAIN) -> None:
        """Gives back up to what the last committed transaction debited, pending until commit."""
        self._value_change("Desfire_LimitedCreditEx", file_no, amount, comm)

    def change_key_ex(self, key_no: int, kind: int, new_key: BytesLike, version: int = 0,
                      old_key: Optional[BytesLike] = None) -> None:
        """Changes key `key_no` of the selected application (at the card level: the card master
        key, which may change type) to new_key of KeyType `kind`.

        Args:
            key_no: 0-13.
            kind: the new key's KeyType.
            new_key: 16 or 24 bytes by kind (8 for a single-DES key).
            version: 0-255, the key's version.
            old_key: the key's present value, as many bytes as new_key; None for the key the
                session was authenticated with (changing it ends the session).

        Raises:
            VorlexError: as the class says; RESULT_BAD_PARAM without a session, for a type a
                legacy session cannot change, or with old_key None for another key.
            TypeError, ValueError: a bad argument; nothing sent.
        """
        k = key_type(kind, "kind")
        new = key_bytes(new_key, k, "new_key")
        old = None if old_key is None else in_buffer(bytes(key_bytes(old_key, k, "old_key")), len(new), "old_key")
        self._run("Desfire_ChangeKeyEx", check_range(key_no, 0, 13, "key_no"), int(k), new,
                  check_byte(version, "version"), old)

    def card_uid(self) -> bytes:
        """The card's real 7-byte UID, which it sends enciphered (also with a random ID); needs an
        EV1 session (RESULT_BAD_PARAM without one)."""
        uid = out_buffer(7)
        self._run("Desfire_GetCardUID", uid)
        return bytes(uid)

    def free_memory(self) -> int:
        """The count of bytes free on the card."""
        free = ctypes.c_uint(0)
        self._run("Desfire_GetFreeMemory", ctypes.byref(free))
        return free.value

    def set_configuration(self, option: int, data: BytesLike) -> None:
        """Sets a configuration of the card, sent enciphered; needs the card master key's session
        at the card level. option 0: 1 byte (bit 0 formatting disabled, bit 1 random UID); 1: the
        default key and its version; 2: the ATS. data 0-64 bytes."""
        raw = _bytes(data, 0, 64, "data")
        self._run("Desfire_SetConfiguration", check_byte(option, "option"),
                  in_buffer(raw, len(raw), "data") if raw else None, len(raw))

    def iso_file_ids(self) -> List[int]:
        """The ISO file identifiers of the selected application's files."""
        data, count = out_buffer(_ISO_ID_ROOM), ctypes.c_uint(0)
        self._run("Desfire_GetISOFileIDs", data, _ISO_ID_ROOM, ctypes.byref(count))
        raw = bytes(data[:min(count.value, _ISO_ID_ROOM)])
        return [int.from_bytes(raw[i:i + 2], "little") for i in range(0, len(raw) - 1, 2)]

    def df_names(self) -> List[DFName]:
        """The applications that have a DF name (at the card level)."""
        data, count = out_buffer(_DF_NAMES_ROOM), ctypes.c_uint(0)
        self._run("Desfire_GetDFNames", data, _DF_NAMES_ROOM, ctypes.byref(count))
        raw = bytes(data[:min(count.value, _DF_NAMES_ROOM)])
        names, at = [], 0
        while at < len(raw):
            record = raw[at + 1:at + 1 + raw[at]]
            at += 1 + raw[at]
            if len(record) >= 5:
                names.append(DFName(record[:3], int.from_bytes(record[3:5], "little"), record[5:]))
        return names

    def create_application_ex(self, aid: BytesLike, key_settings: int, key_count: int, kind: int,
                              iso_file_id: Optional[int] = None, df_name: BytesLike = b"") -> None:
        """Creates application `aid` (3 bytes, card order) whose 1-14 keys are all of KeyType
        `kind`, with an ISO file identifier (0-0xFFFF) and a DF name (1-16 bytes, with an ISO file
        identifier) if given. The keys start all zero (or the card's configured default key)."""
        name = _bytes(df_name, 0, 16, "df_name")
        fid = -1 if iso_file_id is None else check_range(iso_file_id, 0, 0xFFFF, "iso_file_id")
        if name and iso_file_id is None:
            raise ValueError("df_name needs an iso_file_id")
        self._run("Desfire_CreateApplicationEx", in_buffer(aid, 3, "aid"), check_byte(key_settings, "key_settings"),
                  check_range(key_count, 1, 14, "key_count"), int(key_type(kind, "kind")), fid,
                  in_buffer(name, len(name), "df_name") if name else None, len(name))
