"""ISO15693 tags: inventory, select, single blocks and system information.

Switch the reader to Mode.ISO15693 first. UIDs are 8 bytes in the order the inventory hands them
out (least significant first, so the UID ends in E0); pass them back as they came. A method that
takes a UID also takes it typed the other way round, as uid_text and the command-line tool show it
(E0 first), and as hex text ("E0 04 01 00 67 45 23 01"): see wire_uid(). Where a method takes
uid=None the command goes, without a UID, to the tag the reader reaches that way (the selected
tag: see select()).
"""

import ctypes
from typing import Any, Dict, List, NamedTuple, Optional, Union

from ._connection import CardErrors, Connection
from .errors import STATUS_ISO15693_TAG_ERROR, Family
from ._native import BytesLike, check_byte, check_range, in_buffer, out_buffer


# The status with which the reader hands on a tag's refusal; the tag's code comes with it.
TAG_ERROR = STATUS_ISO15693_TAG_ERROR
_CARD_ERRORS = CardErrors(TAG_ERROR, Family.ISO15693)

_RECORD_SIZE = 9  # DSFID, then the 8 UID bytes
_MAX_RECORDS = 27


# A UID as the methods take it: bytes in either order, or hex text.
Uid = Union[BytesLike, str]

_UID_MSB = 0xE0  # the most significant byte of every ISO15693 UID


def wire_uid(uid: Uid) -> bytes:
    """A UID in the order the reader takes it (least significant byte first, E0 last).

    Every ISO15693 UID's most significant byte is E0, so a UID with E0 at one end only is read in
    the order that puts E0 last: wire order as the inventory hands it out, or most significant
    byte first as uid_text shows it. Otherwise bytes are taken in wire order and hex text most
    significant byte first.

    Args:
        uid: 8 bytes, or 8 hex bytes as text ("E0 04 01 00 67 45 23 01", spaces optional).

    Raises:
        TypeError: uid is neither bytes-like nor text.
        ValueError: not 8 bytes, or text that is not hex.
    """
    if isinstance(uid, str):
        try:
            raw = bytes.fromhex(uid)
        except ValueError:
            raise ValueError("uid must be 8 hex bytes such as \"E0 04 01 00 67 45 23 01\", not %r" % uid) from None
        text = True
    else:
        raw, text = bytes(in_buffer(uid, 8, "uid")), False
    if len(raw) != 8:
        raise ValueError("uid must be 8 bytes, not %d" % len(raw))
    first_is_msb, last_is_msb = raw[0] == _UID_MSB, raw[-1] == _UID_MSB
    if first_is_msb != last_is_msb:
        return raw[::-1] if first_is_msb else raw
    return raw[::-1] if text else raw


def uid_text(uid: bytes) -> str:
    """A UID as other RFID tools show it: most significant byte first ("E0 07 ..."); the bytes
    the binding hands out and takes stay in wire order (least significant first)."""
    return bytes(reversed(uid)).hex(" ").upper()


class Tag(NamedTuple):
    """One tag an inventory found: its DSFID (int) and its UID (8 bytes, wire order: pass it
    back as it is). str(tag) and uid_text show the UID most significant byte first."""

    dsfid: int
    uid: bytes

    @property
    def uid_text(self) -> str:
        """The UID most significant byte first, "E0 07 ..."."""
        return uid_text(self.uid)

    def __str__(self) -> str:
        return "Tag(uid=%s, dsfid=0x%02X)" % (self.uid_text, self.dsfid)


class Block(NamedTuple):
    """A block read from a tag: its data (4 or 8 bytes) and its security status byte."""

    data: bytes
    security_status: int

    @property
    def locked(self) -> bool:
        """True when the block is locked for good (bit 0 of the security status)."""
        return bool(self.security_status & 0x01)


class SystemInformation(NamedTuple):
    """A tag's system information. The optional fields are None when the tag does not send them.

    Fields:
        flags: the information flags (bit 0 DSFID, 1 AFI, 2 memory size, 3 IC reference).
        uid: the tag's UID (8 bytes).
        dsfid, afi, ic_reference: ints.
        block_count: the number of blocks; block_size: the bytes per block.
    """

    flags: int
    uid: bytes
    dsfid: Optional[int]
    afi: Optional[int]
    block_count: Optional[int]
    block_size: Optional[int]
    ic_reference: Optional[int]

    @property
    def uid_text(self) -> str:
        """The UID most significant byte first, "E0 07 ..."."""
        return uid_text(self.uid)


def _uid_buffer(uid: Optional[Uid]) -> Optional["ctypes.Array[ctypes.c_ubyte]"]:
    return None if uid is None else in_buffer(wire_uid(uid), 8, "uid")


class Iso15693:
    """The ISO15693 commands of one Reader (its attribute iso15693).

    Every method raises VorlexError on a nonzero result: the reader's status, TAG_ERROR (0x0F) with
    the tag's code in error_code, or a library result (for example RESULT_COMM_ERROR when no answer
    came). Arguments of the wrong type or length raise TypeError or ValueError, nothing sent.
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection
        self._block_sizes: Dict[bytes, int] = {}

    def _run(self, name: str, *args: Any) -> None:
        """Runs a command whose ErrorCode is its argument before the port index."""
        self._connection.run(name, *args, card_errors=_CARD_ERRORS)

    def inventory(self, afi: Optional[int] = None) -> List[Tag]:
        """Runs an inventory of the tags in the field, waiting up to the reader's scan time.

        Args:
            afi: None to ask every tag, else 0-255: only tags of that application family answer.

        Returns:
            A list of Tag, each distinct tag once, in the order the library delivers them.

        Raises:
            VorlexError: as the class says (the emulator answers 0x0E when no tag is in the field).
            TypeError, ValueError: afi is not an int 0-255; nothing sent.
        """
        state = ctypes.c_ubyte(0 if afi is None else 1)
        afi_byte = None if afi is None else ctypes.byref(ctypes.c_ubyte(check_byte(afi, "afi")))
        records = out_buffer(_RECORD_SIZE * _MAX_RECORDS)
        count = ctypes.c_ubyte(0)
        self._connection.run("Inventory", ctypes.byref(state), afi_byte, records, ctypes.byref(count))
        tags = []
        for i in range(min(count.value, _MAX_RECORDS)):
            record = bytes(records[i * _RECORD_SIZE:(i + 1) * _RECORD_SIZE])
            tags.append(Tag(record[0], record[1:]))
        return tags

    def select(self, uid: Uid) -> None:
        """Selects the tag with this UID; commands with uid=None then go to it.

        Args:
            uid: 8 bytes.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: uid is not 8 bytes; nothing sent.
        """
        self._run("Select", _uid_buffer(uid))

    def read_block(self, uid: Optional[Uid], block: int, block_size: Optional[int] = None) -> Block:
        """Reads one block with its security status.

        Args:
            uid: the tag's 8-byte UID, or None for the selected tag.
            block: the block number, 0-255.
            block_size: the tag's block size, 4 or 8 bytes; None: the block size its system
                information reports (asked once per UID; 4 when the tag reports none).

        Returns:
            Block.

        Raises:
            VorlexError: as the class says (the emulator: 0x0F with code 0x10 beyond the memory).
            TypeError, ValueError: a bad uid, block or block_size; nothing sent.
        """
        size = block_size if block_size is not None else self.block_size(uid)
        state = ctypes.c_ubyte(_state(size, uid))
        security, data = ctypes.c_ubyte(0), out_buffer(8)
        self._run("ReadSingleBlock", ctypes.byref(state), _uid_buffer(uid), check_byte(block, "block"),
                  ctypes.byref(security), data)
        return Block(bytes(data[:size]), security.value)

    def block_size(self, uid: Optional[Uid]) -> int:
        """The tag's block size from its system information: 4 or 8 (4 when it reports none or
        another size). Kept per UID; asked again for the selected tag (uid None).

        Raises:
            VorlexError: as the class says.
        """
        key = None if uid is None else wire_uid(uid)
        if key is not None and key in self._block_sizes:
            return self._block_sizes[key]
        reported = self.system_information(uid).block_size
        size = reported if reported in (4, 8) else 4
        if key is not None:
            self._block_sizes[key] = size
        return size

    def write_block(self, uid: Optional[Uid], block: int, data: BytesLike) -> None:
        """Writes one block.

        Args:
            uid: the tag's 8-byte UID, or None for the selected tag.
            block: the block number, 0-255.
            data: the block, 4 or 8 bytes (the tag's block size).

        Raises:
            VorlexError: as the class says (the emulator: 0x0F with code 0x12 for a locked block).
            TypeError, ValueError: a bad uid, block or data; nothing sent.
        """
        buffer = in_buffer(data, (4, 8), "data")
        state = ctypes.c_ubyte(_state(len(buffer), uid))
        self._run("WriteSingleBlock", ctypes.byref(state), _uid_buffer(uid), check_byte(block, "block"),
                  buffer)

    def system_information(self, uid: Optional[Uid] = None) -> SystemInformation:
        """Reads a tag's system information.

        Args:
            uid: the tag's 8-byte UID, or None for the selected tag.

        Returns:
            SystemInformation.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: uid is not 8 bytes; nothing sent.
        """
        state = ctypes.c_ubyte(0 if uid is not None else 1)
        flags, uid_out = ctypes.c_ubyte(0), out_buffer(8)
        dsfid, afi, ic_reference = ctypes.c_ubyte(0), ctypes.c_ubyte(0), ctypes.c_ubyte(0)
        memory = out_buffer(2)
        self._run("GetSystemInformation", ctypes.byref(state), _uid_buffer(uid), ctypes.byref(flags),
                  uid_out, ctypes.byref(dsfid), ctypes.byref(afi), memory, ctypes.byref(ic_reference))
        f = flags.value
        return SystemInformation(
            f, bytes(uid_out),
            dsfid.value if f & 0x01 else None,
            afi.value if f & 0x02 else None,
            memory[0] + 1 if f & 0x04 else None,
            (memory[1] & 0x1F) + 1 if f & 0x04 else None,
            ic_reference.value if f & 0x08 else None)


    def stay_quiet(self, uid: Uid) -> None:
        """Sends the tag with this UID to the quiet state: it no longer answers inventories."""
        self._run("StayQuiet", _uid_buffer(uid))

    def reset_to_ready(self, uid: Optional[Uid] = None) -> None:
        """Returns the tag (or the selected one, uid None) to the ready state."""
        self._run("ResetToReady", ctypes.byref(ctypes.c_ubyte(0 if uid is not None else 1)), _uid_buffer(uid))

    def read_blocks(self, uid: Optional[Uid], first: int, count: int,
                    block_size: Optional[int] = None) -> List[Block]:
        """Reads `count` blocks from `first` on in one command (at most 50 blocks of 4 bytes or
        27 of 8), each with its security status."""
        size = block_size if block_size is not None else self.block_size(uid)
        check_range(count, 0, 50 if size == 4 else 27, "count")
        state = ctypes.c_ubyte(_state(size, uid))
        security, data = out_buffer(max(count, 1)), out_buffer(max(count, 1) * size)
        self._run("ReadMultipleBlock", ctypes.byref(state), _uid_buffer(uid), check_byte(first, "first"), count,
                  security, data)
        return [Block(bytes(data[i * size:(i + 1) * size]), security[i]) for i in range(count)]

    def lock_block(self, uid: Optional[Uid], block: int) -> None:
        """Locks a block for good."""
        self._run("LockBlock", _lock_state(uid), _uid_buffer(uid), check_byte(block, "block"))

    def write_afi(self, uid: Optional[Uid], afi: int) -> None:
        """Writes the tag's AFI (0-255)."""
        self._run("WriteAFI", _lock_state(uid), _uid_buffer(uid), check_byte(afi, "afi"))

    def lock_afi(self, uid: Optional[Uid]) -> None:
        """Locks the tag's AFI for good."""
        self._run("LockAFI", _lock_state(uid), _uid_buffer(uid))

    def write_dsfid(self, uid: Optional[Uid], dsfid: int) -> None:
        """Writes the tag's DSFID (0-255)."""
        self._run("WriteDSFID", _lock_state(uid), _uid_buffer(uid), check_byte(dsfid, "dsfid"))

    def lock_dsfid(self, uid: Optional[Uid]) -> None:
        """Locks the tag's DSFID for good."""
        self._run("LockDSFID", _lock_state(uid), _uid_buffer(uid))

    def transparent(self, request: BytesLike, response_length: int) -> bytes:
        """Hands an air request (flags, command, UID when addressed, parameters; 0-246 bytes) to
        the tags as it is and returns the first `response_length` (0-255) bytes of the answer
        (flags byte first)."""
        if isinstance(request, (int, str)):
            raise TypeError("request must be bytes-like, not %s" % type(request).__name__)
        raw = bytes(request)
        if len(raw) > 246:
            raise ValueError("request must be 0\u2013246 bytes, not %d" % len(raw))
        response = out_buffer(max(1, check_byte(response_length, "response_length")))
        self._connection.run("ISO15693TransparentCmd", 0, 0, len(raw), response_length,
                             in_buffer(raw, len(raw), "request") if raw else None, response)
        return bytes(response[:response_length])

def _state(block_size: int, uid: Optional[Uid]) -> int:
    """The State byte of a block read or write: 0 / 4 for 4- / 8-byte blocks, +1 without a UID."""
    if block_size not in (4, 8):
        raise ValueError("block_size must be 4 or 8, not %r" % (block_size,))
    return (0 if block_size == 4 else 4) | (0 if uid is not None else 1)


def _lock_state(uid: Optional[Uid]) -> "ctypes._CArgObject":
    """The State of the lock and write-AFI/DSFID commands: 0 with the UID, 1 without (to the
    selected tag)."""
    return ctypes.byref(ctypes.c_ubyte(0 if uid is not None else 1))

