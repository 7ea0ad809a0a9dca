"""DESFire cards in their native mode: RATS, authentication, application select, reading files.

Activate the card first (Mode.ISO14443A, then reader.iso14443a.activate()), then rats(). Every
command carries the card identifier set by rats() (0 unless given).
"""

import ctypes
from typing import TYPE_CHECKING, Any, Optional

from .errors import Family
from ._native import BytesLike,  check_byte, check_range, in_buffer, out_buffer

if TYPE_CHECKING:
    from .reader import Reader

# The status with which the transparent channel reports that the card stayed silent or the
# channel failed; the reader's code comes with it.
CHANNEL_ERROR = 0x10

MORE_FRAMES = 0xAF  # the card's status when its answer goes on in another frame

_RESPONSE_SIZE = 251   # what the transparent channel may write
_READ_DATA_SIZE = 194  # a read answer and its one continuation
_MAX_3_BYTES = 0xFFFFFF


def _three_bytes(value: int, what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    """A 3-byte value, most significant byte first, as the library takes offsets and lengths."""
    return in_buffer(check_range(value, 0, _MAX_3_BYTES, what).to_bytes(3, "big"), 3, what)


class Desfire:
    """The DESFire commands of one Reader (its attribute desfire).

    Every method raises VorlexError on a nonzero result: the card's status as it came (0xAE
    authentication error, 0xA0 no such application, 0xF0 no such file, 0x9D permission denied,
    0xBE boundary error, ...), CHANNEL_ERROR (0x10) with the reader's code in error_code, or a
    library result. Arguments of the wrong type, length or range raise TypeError or ValueError,
    nothing sent.

    Attributes:
        cid: the card identifier (0-15) sent in every block; set by rats().
    """

    def __init__(self, reader: "Reader") -> None:
        self._reader = reader
        self.cid = 0

    def _run(self, name: str, *args: Any, cid: Optional[int] = None) -> None:
        """Runs a command as fn(&address, cid, *args, &ErrorCode, port), cid defaulting to self.cid."""
        error_code = ctypes.c_ubyte(0)
        self._reader._run(name, self.cid if cid is None else cid, *args, ctypes.byref(error_code),
                          error_status=CHANNEL_ERROR, error_code=error_code, family=Family.ISO14443A)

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
