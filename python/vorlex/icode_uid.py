"""ICODE UID tags (Mode.ICODE_UID) and the ISO18000-3 mode 3 inventory (Mode.ISO18000_3M3)."""

import ctypes
from typing import List, NamedTuple

from ._connection import Connection
from ._native import BytesLike, check_byte, check_range, in_buffer, out_buffer


RECORD_SIZE = 19
_INVENTORY_SIZE = 251
_MAX_WRITE = 248
_INVENTORY18000_SIZE = 5000


class Iso18000Tag(NamedTuple):
    """A tag an ISO18000-3 mode 3 inventory found: its EPC and (command 2) its memory."""

    epc: bytes
    memory: bytes


class IcodeUid:
    """The ICODE UID and ISO18000-3 mode 3 commands of one Reader (its attribute icode_uid).

    Every method raises VorlexError on a nonzero result: the reader's status (0x0E: no tag; 0x20:
    the tag refused) or a library result.
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection

    def inventory(self) -> List[bytes]:
        """The ICODE UID tags in the field: their 19-byte records, as destroy() takes them."""
        data, count = out_buffer(_INVENTORY_SIZE), ctypes.c_ubyte(0)
        self._connection.run("ICODE_UID_Inventory", data, ctypes.byref(count))
        raw = bytes(data)
        return [raw[i * RECORD_SIZE:(i + 1) * RECORD_SIZE] for i in range(min(count.value, _INVENTORY_SIZE // RECORD_SIZE))]

    def write(self, offset: int, data: BytesLike) -> None:
        """Writes `data` into every tag's writable part from byte `offset` (0-255)."""
        if isinstance(data, (int, str)):
            raise TypeError("data must be bytes-like, not %s" % type(data).__name__)
        raw = bytes(data)
        if len(raw) > _MAX_WRITE:
            raise ValueError("data must be 0\u2013%d bytes, not %d" % (_MAX_WRITE, len(raw)))
        self._connection.run("ICODE_UID_Write", check_byte(offset, "offset"), len(raw),
                          in_buffer(raw, len(raw), "data") if raw else None)

    def destroy(self, record: BytesLike, code: BytesLike) -> None:
        """Destroys the tag with this inventory record (19 bytes) for good; `code` is its 3-byte
        destroy code."""
        self._connection.run("ICODE_UID_Destroy", in_buffer(record, RECORD_SIZE, "record"), in_buffer(code, 3, "code"))

    def inventory_18000(self, command: int = 1) -> List[Iso18000Tag]:
        """The ISO18000-3 mode 3 tags in the field (the reader in Mode.ISO18000_3M3).

        Args:
            command: 1 for the EPCs, 2 for the EPCs with each tag's memory.
        """
        check_range(command, 1, 2, "command")
        data = out_buffer(_INVENTORY18000_SIZE)
        length, count = ctypes.c_int(0), ctypes.c_int(0)
        self._connection.run("Inventory18000", command, data, ctypes.byref(length), ctypes.byref(count))
        raw, tags, i = bytes(data[:min(length.value, _INVENTORY18000_SIZE)]), [], 0
        while i < len(raw):
            epc = raw[i + 1:i + 1 + raw[i]]
            i += 1 + raw[i]
            memory = b""
            if command == 2 and i < len(raw):
                memory = raw[i + 1:i + 1 + raw[i]]
                i += 1 + raw[i]
            tags.append(Iso18000Tag(epc, memory))
        return tags
