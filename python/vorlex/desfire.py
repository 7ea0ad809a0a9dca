"""DESFire cards in their native mode: the card, its applications and keys, files, data, values,
records and transactions.

Activate the card first (Mode.ISO14443A, then reader.iso14443a.activate()), then rats(). Every
command carries the card identifier set by rats() (0 unless given). The EV1 commands (AES and
three-key Triple DES sessions, data of any length in every communication mode) come from
desfire_ev1; KeyType, CommMode, DFName and diversify_key are also here (the first three also as
vorlex.KeyType, ...).
"""

import ctypes
from typing import Any, List, NamedTuple, Optional

from ._connection import CardErrors, Connection
from .errors import STATUS_ISO14443A_CARD_ERROR, Family
from ._native import BytesLike, check_byte, check_range, in_buffer, out_buffer
from .desfire_ev1 import CommMode, DesfireEv1, DFName, KeyType, diversify_key

__all__ = ["Desfire", "KeySettings", "Version", "access_rights", "CommMode", "DFName", "KeyType",
           "diversify_key", "CHANNEL_ERROR", "MORE_FRAMES"]


# The status with which the transparent channel reports that the card stayed silent or the
# channel failed; the reader's code comes with it.
CHANNEL_ERROR = STATUS_ISO14443A_CARD_ERROR
_CARD_ERRORS = CardErrors(CHANNEL_ERROR, Family.ISO14443A)

MORE_FRAMES = 0xAF  # the card's status when its answer goes on in another frame

_RESPONSE_SIZE = 251   # what the transparent channel may write
_LIST_SIZE = 100       # application IDs: two frames
_FILE_LIST_SIZE = 97   # file IDs, settings, values: one frame
_VERSION_SIZE = 291    # three frames
_WRITE_MAX = 90        # data in one write block


class KeySettings(NamedTuple):
    """The key settings byte and the number of keys of the card or the selected application."""

    settings: int
    key_count: int


class Version(NamedTuple):
    """A card's version data: hardware and software parts (7 bytes each), then UID (7), batch
    number (5), production week and year."""

    hardware: bytes
    software: bytes
    uid: bytes
    batch: bytes
    week: int
    year: int


def access_rights(read: int, write: int, read_write: int, change: int) -> int:
    """The 16-bit access rights of a file from its four key numbers (0-13, 0xE free, 0xF never),
    read in the high nibble: the form the create and change functions take."""
    for name, key in (("read", read), ("write", write), ("read_write", read_write), ("change", change)):
        check_range(key, 0, 15, name)
    return read << 12 | write << 8 | read_write << 4 | change


def _msb(value: int, size: int, what: str, low: int = 0) -> "ctypes.Array[ctypes.c_ubyte]":
    """value as `size` bytes, most significant first (as the library takes them), range-checked."""
    bits = 8 * size
    if low < 0:
        check_range(value, -(1 << (bits - 1)), (1 << (bits - 1)) - 1, what)
        value &= (1 << bits) - 1
    else:
        check_range(value, low, (1 << bits) - 1, what)
    return in_buffer(value.to_bytes(size, "big"), size, what)


def _int32(value: int, what: str) -> "ctypes.c_int":
    return ctypes.c_int(check_range(value, -2 ** 31, 2 ** 31 - 1, what))
_READ_DATA_SIZE = 194  # a read answer and its one continuation
_MAX_3_BYTES = 0xFFFFFF


def _three_bytes(value: int, what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    """A 3-byte value, most significant byte first, as the library takes offsets and lengths."""
    return in_buffer(check_range(value, 0, _MAX_3_BYTES, what).to_bytes(3, "big"), 3, what)


class Desfire(DesfireEv1):
    """The DESFire commands of one Reader (its attribute desfire), the EV1 ones included.

    Every method raises VorlexError on a nonzero result: the card's status as it came (0xAE
    authentication error, 0xA0 no such application, 0xF0 no such file, 0x9D permission denied,
    0xBE boundary error, ...), CHANNEL_ERROR (0x10) with the reader's code in error_code, or a
    library result. Arguments of the wrong type, length or range raise TypeError or ValueError,
    nothing sent.

    Attributes:
        cid: the card identifier (0-15) sent in every block; set by rats().
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection
        self.cid = 0

    def _run(self, name: str, *args: Any, cid: Optional[int] = None) -> None:
        """Runs a command as fn(&address, cid, *args, &ErrorCode, port), cid defaulting to self.cid."""
        self._connection.run(name, self.cid if cid is None else cid, *args, card_errors=_CARD_ERRORS,
                             status_family=Family.DESFIRE)

    def rats(self, cid: int = 0) -> bytes:
        """Sends the RATS that starts the card's ISO14443-4 protocol, and keeps `cid` for the
        commands that follow.

        Args:
            cid: the card identifier, 0-15.

        Returns:
            The ATS as the card sent it (its first byte is its length).

        Raises:
            VorlexError: as the class says; cid stays as it was then.
            TypeError, ValueError: cid is not an int 0-15; nothing sent.
        """
        check_range(cid, 0, 15, "cid")
        ats = out_buffer(_RESPONSE_SIZE)
        self._run("Desfire_Rats", ats, cid=cid)
        self.cid = cid
        return bytes(ats[:max(1, min(ats[0], _RESPONSE_SIZE))])

    def authenticate(self, key_no: int, key: BytesLike) -> None:
        """Authenticates with key `key_no` of the selected application (or of the card when none
        is selected).

        Args:
            key_no: the key number, 0-13 in an application, 0 on the card level.
            key: 16 bytes (equal halves: single DES; else two-key Triple DES), or 8 bytes for a
                single-DES key.

        Raises:
            VorlexError: as the class says; 0xAE (the card's status, or RESULT_AUTH_ERROR when
                the card's own proof does not match) for a wrong key.
            TypeError, ValueError: a bad key_no or key; nothing sent.
        """
        raw = bytes(in_buffer(key, (8, 16), "key"))
        self._run("Desfire_Authenticate", check_byte(key_no, "key_no"),
                  in_buffer(raw * 2 if len(raw) == 8 else raw, 16, "key"))

    def select_application(self, aid: BytesLike) -> None:
        """Selects an application.

        Args:
            aid: its 3-byte AID, in the card's order (least significant byte first, as the card
                lists it); b"\\x00\\x00\\x00" selects the card level.

        Raises:
            VorlexError: as the class says (0xA0: no such application).
            TypeError, ValueError: aid is not 3 bytes; nothing sent.
        """
        self._run("Desfire_SelectApplication", in_buffer(aid, 3, "aid"))

    def read_data(self, file_no: int, offset: int = 0, length: int = 0) -> bytes:
        """Reads from a standard or backup data file of the selected application.

        Args:
            file_no: the file number, 0-15.
            offset: the first byte, 0-0xFFFFFF.
            length: the number of bytes, 1-0xFFFFFF, or 0 for the rest of the file.

        Returns:
            The bytes the card sent.

        Raises:
            VorlexError: as the class says (0xF0 no such file, 0xBE outside the file, 0xAE or
                0x9D no right to read); MORE_FRAMES (0xAF) when the answer needs more than two
                frames (at most 194 bytes come in one call): read in smaller pieces then.
            TypeError, ValueError: a bad file_no, offset or length; nothing sent.
        """
        count = _three_bytes(length, "length")
        data = out_buffer(_READ_DATA_SIZE)
        self._run("Desfire_ReadData", check_range(file_no, 0, 15, "file_no"),
                  _three_bytes(offset, "offset"), count, data)
        received = count[0] << 16 | count[1] << 8 | count[2]
        return bytes(data[:min(received, _READ_DATA_SIZE)])

    # ---- the card, applications and keys ----

    def pps(self, pps1: int) -> bytes:
        """Sends a PPS after rats() (pps1: the bit-rate byte, 0-255); returns the card's answer."""
        response = out_buffer(_RESPONSE_SIZE)
        self._run("Desfire_Pps", check_byte(pps1, "pps1"), response)
        return bytes(response[:1])

    def get_version(self) -> Version:
        """The card's version data (three frames)."""
        data = out_buffer(_VERSION_SIZE)
        self._run("Desfire_GetVersion", data)
        raw = bytes(data[:28])
        return Version(raw[0:7], raw[7:14], raw[14:21], raw[21:26], raw[26], raw[27])

    def get_key_settings(self) -> KeySettings:
        """The key settings of the selected application (or of the card)."""
        settings, count = ctypes.c_ubyte(0), ctypes.c_ubyte(0)
        self._run("Desfire_GetKeySettings", ctypes.byref(settings), ctypes.byref(count))
        return KeySettings(settings.value, count.value)

    def change_key_settings(self, settings: int) -> None:
        """Changes the key settings (0-255); authenticate with the master key first."""
        self._run("Desfire_ChangeKeySettings", check_byte(settings, "settings"))

    def change_key(self, key_no: int, new_key: BytesLike, old_key: Optional[BytesLike] = None) -> None:
        """Changes key `key_no` to new_key (16 bytes, or 8 for single DES). old_key is needed for
        any key but the one authenticated with (0 and 0x0E need none)."""
        new = _key16(new_key, "new_key")
        old = None if old_key is None else _key16(old_key, "old_key")
        if old is None and key_no not in (0, 0x0E):
            raise ValueError("old_key is needed to change key %d" % key_no)
        self._run("Desfire_ChangeKey", check_byte(key_no, "key_no"), old, new)

    def get_key_version(self, key_no: int) -> int:
        """The version of key `key_no` (0-255)."""
        version = ctypes.c_ubyte(0)
        self._run("Desfire_GetKeyVersion", check_byte(key_no, "key_no"), ctypes.byref(version))
        return version.value

    def create_application(self, aid: BytesLike, key_settings: int, key_count: int) -> None:
        """Creates application `aid` (3 bytes, card order) with its key settings (0-255) and
        1-14 keys."""
        self._run("Desfire_CreateApplication", in_buffer(aid, 3, "aid"), check_byte(key_settings, "key_settings"),
                  check_range(key_count, 1, 14, "key_count"))

    def delete_application(self, aid: BytesLike) -> None:
        """Deletes application `aid` (3 bytes)."""
        self._run("Desfire_DeleteApplication", in_buffer(aid, 3, "aid"))

    def application_ids(self) -> List[bytes]:
        """The AIDs of the card's applications, 3 bytes each in the card's order."""
        data, count = out_buffer(_LIST_SIZE), ctypes.c_ubyte(0)
        self._run("Desfire_GetApplicationIDs", data, ctypes.byref(count))
        raw = bytes(data[:3 * min(count.value, _LIST_SIZE // 3)])
        return [raw[i:i + 3] for i in range(0, len(raw), 3)]

    def format_card(self) -> None:
        """Deletes every application and file; authenticate with the card's master key first."""
        self._run("Desfire_FormatPICC")

    # ---- files ----

    def file_ids(self) -> List[int]:
        """The file numbers of the selected application."""
        data, count = out_buffer(_FILE_LIST_SIZE), ctypes.c_ubyte(0)
        self._run("Desfire_GetFileIDs", data, ctypes.byref(count))
        return list(data[:min(count.value, _FILE_LIST_SIZE)])

    def file_settings(self, file_no: int) -> bytes:
        """The settings of a file as the card sends them (type, communication settings, access
        rights low byte first, then the type's fields, least significant byte first)."""
        data, count = out_buffer(_FILE_LIST_SIZE), ctypes.c_ubyte(0)
        self._run("Desfire_GetFileSettings", _file(file_no), data, ctypes.byref(count))
        return bytes(data[:min(count.value, _FILE_LIST_SIZE)])

    def change_file_settings(self, file_no: int, comm_settings: int, access: int) -> None:
        """Changes a file's communication settings (0, 1 or 3) and access rights (access_rights())."""
        rights = check_range(access, 0, 0xFFFF, "access").to_bytes(2, "little")
        self._run("Desfire_ChangeFileSettings", _file(file_no), _comm(comm_settings), in_buffer(rights, 2, "access"))

    def create_data_file(self, file_no: int, size: int, access: int, comm_settings: int = 0,
                         backup: bool = False) -> None:
        """Creates a standard (or, with backup, a backup) data file of `size` bytes."""
        self._run("Desfire_CreateBackupDataFile" if backup else "Desfire_CreateStdDataFile", _file(file_no),
                  _comm(comm_settings), _msb(access, 2, "access"), _msb(size, 3, "size"))

    def create_value_file(self, file_no: int, lower: int, upper: int, value: int, access: int,
                          comm_settings: int = 0, limited_credit: bool = False) -> None:
        """Creates a value file with its limits and initial value (signed 32-bit ints)."""
        self._run("Desfire_CreateValueFile", _file(file_no), _comm(comm_settings), _msb(access, 2, "access"),
                  _msb(lower, 4, "lower", -1), _msb(upper, 4, "upper", -1), _msb(value, 4, "value", -1),
                  1 if limited_credit else 0)

    def create_record_file(self, file_no: int, record_size: int, max_records: int, access: int,
                           comm_settings: int = 0, cyclic: bool = False) -> None:
        """Creates a linear (or, with cyclic, a cyclic) record file."""
        self._run("Desfire_CreateCyclicRecordDataFile" if cyclic else "Desfire_CreateLinearRecordDataFile",
                  _file(file_no), _comm(comm_settings), _msb(access, 2, "access"),
                  _msb(record_size, 3, "record_size", 1), _msb(max_records, 3, "max_records", 1))

    def delete_file(self, file_no: int) -> None:
        """Deletes a file of the selected application."""
        self._run("Desfire_DeleteFile", _file(file_no))

    # ---- data, values, records, transactions ----

    def write_data(self, file_no: int, data: BytesLike, offset: int = 0) -> None:
        """Writes up to 90 bytes to a data file from `offset` (backup files: until commit)."""
        raw = _data(data)
        self._run("Desfire_WriteData", _file(file_no), _msb(offset, 3, "offset"), _msb(len(raw), 3, "data"),
                  in_buffer(raw, len(raw), "data"))

    def value(self, file_no: int) -> int:
        """The committed value of a value file (a signed 32-bit int)."""
        data, count = out_buffer(_FILE_LIST_SIZE), ctypes.c_ubyte(0)
        self._run("Desfire_GetValue", _file(file_no), data, ctypes.byref(count))
        return int.from_bytes(bytes(data[:4]), "little", signed=True)

    def credit(self, file_no: int, amount: int) -> None:
        """Adds `amount` to a value file, pending until commit_transaction()."""
        self._run("Desfire_Credit", _file(file_no), ctypes.byref(_int32(amount, "amount")))

    def debit(self, file_no: int, amount: int) -> None:
        """Takes `amount` from a value file, pending until commit_transaction()."""
        self._run("Desfire_Debit", _file(file_no), ctypes.byref(_int32(amount, "amount")))

    def limited_credit(self, file_no: int, amount: int) -> None:
        """Gives back up to what the last committed transaction debited, pending until commit."""
        self._run("Desfire_LitmitedCredit", _file(file_no), ctypes.byref(_int32(amount, "amount")))

    def write_record(self, file_no: int, data: BytesLike, offset: int = 0) -> None:
        """Writes up to 90 bytes into a new record (from `offset` within it), pending until commit."""
        raw = _data(data)
        self._run("Desfire_WriteRecord", _file(file_no), _msb(offset, 3, "offset"), _msb(len(raw), 3, "data"),
                  in_buffer(raw, len(raw), "data"))

    def read_records(self, file_no: int, offset: int = 0, count: int = 0) -> bytes:
        """Reads `count` records (0: all) from `offset` (0: the newest) on, oldest first, back to
        back (at most 194 bytes per call)."""
        length = _msb(count, 3, "count")
        data = out_buffer(_READ_DATA_SIZE)
        self._run("Desfire_ReadRecord", _file(file_no), _msb(offset, 3, "offset"), length, data)
        received = length[0] << 16 | length[1] << 8 | length[2]
        return bytes(data[:min(received, _READ_DATA_SIZE)])

    def clear_record_file(self, file_no: int) -> None:
        """Clears a record file, pending until commit_transaction()."""
        self._run("Desfire_ClearRecordFile", _file(file_no))

    def commit_transaction(self) -> None:
        """Makes the pending changes of the selected application last."""
        self._run("Desfire_CommitTransaction")

    def abort_transaction(self) -> None:
        """Drops the pending changes of the selected application."""
        self._run("Desfire_AbortTransaction")


def _key16(key: BytesLike, what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    raw = bytes(in_buffer(key, (8, 16), what))
    return in_buffer(raw * 2 if len(raw) == 8 else raw, 16, what)


def _file(file_no: int) -> int:
    return check_range(file_no, 0, 15, "file_no")


def _comm(comm_settings: int) -> int:
    if comm_settings not in (0, 1, 3):
        raise ValueError("comm_settings must be 0 (plain), 1 (MACed) or 3 (enciphered), not %r" % (comm_settings,))
    return comm_settings


def _data(data: BytesLike) -> bytes:
    if isinstance(data, (int, str)):
        raise TypeError("data must be bytes-like, not %s" % type(data).__name__)
    raw = bytes(data)
    if not 1 <= len(raw) <= _WRITE_MAX:
        raise ValueError("data must be 1\u2013%d bytes, not %d" % (_WRITE_MAX, len(raw)))
    return raw
