"""ISO14443A cards: activation through the cascade levels, and Mifare Classic blocks and values.

Switch the reader to Mode.ISO14443A first, then activate() a card; the Mifare commands go to the
card activated last, after authenticate() for the sector of the block.
"""

import ctypes
from typing import Any, NamedTuple, Optional

from ._connection import CardErrors, Connection
from ._native import BytesLike, check_byte, check_range, in_buffer, out_buffer
from .errors import RESULT_BAD_RESPONSE, STATUS_ISO14443A_CARD_ERROR, Family, error


# The status with which the reader hands on a card's or the protocol's error; its code comes with it.
CARD_ERROR = STATUS_ISO14443A_CARD_ERROR
_CARD_ERRORS = CardErrors(CARD_ERROR, Family.ISO14443A)

REQA = 0x26  # request: wakes the cards that are not halted
WUPA = 0x52  # wake-up: halted cards too
KEY_A = 0x60
KEY_B = 0x61

_UID_NOT_COMPLETE = 0x04  # SAK bit: a further cascade level follows
_LEVELS = (("ISO14443AAnticollLevel1", "ISO14443ASelectLevel1"),
           ("ISO14443AAnticollLevel2", "ISO14443ASelectLevel2"),
           ("ISO14443AAnticollLevel3", "ISO14443ASelectLevel3"))
_INT32 = (-2 ** 31, 2 ** 31 - 1)


class TypeACard(NamedTuple):
    """An activated card: its UID (4, 7 or 10 bytes), ATQA (2 bytes, as received) and SAK (int)."""

    uid: bytes
    atqa: bytes
    sak: int

    @property
    def is_mifare_classic(self) -> bool:
        """True for a Mifare Classic (SAK 0x08 1K, 0x18 4K, 0x09 Mini): the card the Mifare
        commands need; any other card answers them with error code 0x08."""
        return self.sak in (0x08, 0x18, 0x09)


class Iso14443A:
    """The ISO14443A and Mifare commands of one Reader (its attribute iso14443a).

    Every method raises VorlexError on a nonzero result: CARD_ERROR (0x10) with the card's code in
    error_code, another reader status, or a library result. Arguments of the wrong type or range
    raise TypeError or ValueError, nothing sent.
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection

    def _run(self, name: str, *args: Any) -> None:
        """Runs a command whose ErrorCode is its argument before the port index."""
        self._connection.run(name, *args, card_errors=_CARD_ERRORS)

    def activate(self, wake: bool = False) -> TypeACard:
        """Activates one card: request, then anticollision and select level by level while the
        SAK says the UID goes on.

        Args:
            wake: False sends REQA (cards not halted answer), True WUPA (halted cards too).

        Returns:
            TypeACard, the card now selected.

        Raises:
            VorlexError: as the class says (the emulator: code 0x01 when no card answered);
                RESULT_BAD_RESPONSE when the SAK still announces a further level after level 3.
        """
        atqa = out_buffer(2)
        self._run("ISO14443ARequest", WUPA if wake else REQA, atqa)
        uid = b""
        for anticoll, select in _LEVELS:
            part = out_buffer(4)
            self._run(anticoll, 0, part)
            sak = ctypes.c_ubyte(0)
            self._run(select, part, ctypes.byref(sak))
            if not sak.value & _UID_NOT_COMPLETE:
                return TypeACard(uid + bytes(part), bytes(atqa), sak.value)
            # Before the last level the first byte is the cascade tag 0x88.
            uid += bytes(part[1:])
        raise error(RESULT_BAD_RESPONSE, function=_LEVELS[-1][1])

    def halt(self) -> None:
        """Halts the selected card; from then on it answers only activate(wake=True).

        Raises:
            VorlexError: as the class says (the emulator: code 0x02 when no card is selected).
        """
        self._run("ISO14443AHalt")

    def authenticate(self, block: int, key: BytesLike, key_type: int = KEY_A) -> None:
        """Authenticates the sector of `block` with a key given here (the reader's key store is
        not used).

        Args:
            block: a block of the sector, 0-255.
            key: the 6-byte key.
            key_type: KEY_A or KEY_B.

        Raises:
            VorlexError: as the class says (the emulator: code 0x03 for a wrong key, after which
                the card must be activated again).
            TypeError, ValueError: a bad block, key or key_type; nothing sent.
        """
        if key_type not in (KEY_A, KEY_B):
            raise ValueError("key_type must be KEY_A or KEY_B, not %r" % (key_type,))
        self._run("ISO14443AAuthKey", key_type, check_byte(block, "block"), in_buffer(key, 6, "key"))

    def read_block(self, block: int) -> bytes:
        """Reads a block of the selected card.

        Args:
            block: 0-255.

        Returns:
            The 16 bytes.

        Raises:
            VorlexError: as the class says (the emulator: code 0x04 outside the sector authenticated).
            TypeError, ValueError: a bad block number; nothing sent.
        """
        data = out_buffer(16)
        self._run("ISO14443ARead", check_byte(block, "block"), data)
        return bytes(data)

    def write_block(self, block: int, data: BytesLike) -> None:
        """Writes a block of the selected card.

        Args:
            block: 0-255.
            data: 16 bytes.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: a bad block number or data; nothing sent.
        """
        self._run("ISO14443AWrite", check_byte(block, "block"), in_buffer(data, 16, "data"))

    def read_value(self, block: int) -> int:
        """Reads the value of a value block.

        Args:
            block: 0-255.

        Returns:
            The value, a signed 32-bit int.

        Raises:
            VorlexError: as the class says (the emulator: code 0x06 for a block that is no value block).
            TypeError, ValueError: a bad block number; nothing sent.
        """
        value = ctypes.c_int(0)
        self._run("ISO14443AReadValue", check_byte(block, "block"), ctypes.byref(value))
        return value.value

    def init_value(self, block: int, value: int) -> None:
        """Formats a block as a value block.

        Args:
            block: 0-255.
            value: the value it holds, a signed 32-bit int.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: a bad block number or a value outside 32 bits; nothing sent.
        """
        self._value_command("ISO14443AInitValue", block, value)

    def increment(self, block: int, amount: int) -> None:
        """Adds to a value block's value, into the card's transfer buffer: the block changes only
        at transfer().

        Args:
            block: 0-255.
            amount: a signed 32-bit int.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: a bad block number or an amount outside 32 bits; nothing sent.
        """
        self._value_command("ISO14443AIncrement", block, amount)

    def decrement(self, block: int, amount: int) -> None:
        """Subtracts from a value block's value, into the card's transfer buffer: the block
        changes only at transfer().

        Args:
            block: 0-255.
            amount: a signed 32-bit int.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: a bad block number or an amount outside 32 bits; nothing sent.
        """
        self._value_command("ISO14443ADecrement", block, amount)

    def transfer(self, block: int) -> None:
        """Writes the card's transfer buffer into a value block.

        Args:
            block: 0-255.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: a bad block number; nothing sent.
        """
        self._run("ISO14443ATransfer", check_byte(block, "block"))

    def authenticate_stored(self, block: int, key_type: int = KEY_A, slot: Optional[int] = None) -> None:
        """Authenticates the sector of `block` with a key the reader holds (load_key()): the
        sector's key of that type, or the key in store slot `slot` (0-31)."""
        _check_key_type(key_type)
        if slot is None:
            self._run("ISO14443AAuthentication", key_type, check_byte(block, "block"))
        else:
            self._run("ISO14443AAuthentication2", key_type, check_range(slot, 0, 31, "slot"), check_byte(block, "block"))

    def load_key(self, sector: int, key: BytesLike, key_type: int = KEY_A) -> None:
        """Stores a 6-byte key in the reader for a sector (0-15): slot 2 x sector for key A,
        2 x sector + 1 for key B. The library keeps no copy."""
        _check_key_type(key_type)
        self._run("ISO14443ALoadKey", key_type, check_range(sector, 0, 15, "sector"), in_buffer(key, 6, "key"))

    def restore(self, block: int) -> None:
        """Copies a value block's value into the card's transfer buffer (then transfer())."""
        self._run("ISO14443ARestore", check_byte(block, "block"))

    def value_operation(self, operation: int, source: int, amount: int, destination: int) -> None:
        """INCREMENT (0xC1), DECREMENT (0xC0) or RESTORE (0xC2) of `source`, transferred to
        `destination`, in one command."""
        if operation not in (0xC0, 0xC1, 0xC2):
            raise ValueError("operation must be 0xC1 (increment), 0xC0 (decrement) or 0xC2 (restore), not %r"
                             % (operation,))
        operand = ctypes.c_int(check_range(amount, *_INT32, "amount"))
        self._run("ISO14443AValue", operation, check_byte(source, "source"), ctypes.byref(operand),
                  check_byte(destination, "destination"))

    def check_write(self, uid: BytesLike, block: int, data: BytesLike, key_type: int = KEY_A) -> None:
        """Has the reader authenticate (stored key), read `block` and compare it with `data`
        (16 bytes); uid: the 4 bytes of the level-1 anticollision. A difference is error code 0x09."""
        _check_key_type(key_type)
        self._run("ISO14443ACheckWrite", in_buffer(uid, 4, "uid"), key_type, check_byte(block, "block"),
                  in_buffer(data, 16, "data"))

    def ultralight_activate(self) -> bytes:
        """Activates the ready Ultralight with the lowest UID in one command; returns its 7-byte UID."""
        uid = out_buffer(7)
        self._run("ISO14443AULAnticoll", 0, uid)
        return bytes(uid)

    def ultralight_write(self, page: int, data: BytesLike) -> None:
        """Writes 4 bytes to an Ultralight page."""
        self._run("ISO14443AULWrite", check_byte(page, "page"), in_buffer(data, 4, "data"))

    def read_e2(self, address: int, count: int) -> bytes:
        """Reads `count` (0-251) bytes of the reader's E2 memory from `address` (0-255)."""
        data = out_buffer(max(1, check_range(count, 0, 251, "count")))
        self._run("ISO14443AReadE2", check_byte(address, "address"), count, data)
        return bytes(data[:count])

    def write_e2(self, address: int, data: BytesLike) -> None:
        """Writes up to 248 bytes into the reader's E2 memory from `address` (0-255)."""
        if isinstance(data, (int, str)):
            raise TypeError("data must be bytes-like, not %s" % type(data).__name__)
        raw = bytes(data)
        if len(raw) > 248:
            raise ValueError("data must be 0\u2013248 bytes, not %d" % len(raw))
        self._run("ISO14443AWriteE2", check_byte(address, "address"), len(raw),
                  in_buffer(raw, len(raw), "data") if raw else None)

    def _value_command(self, name: str, block: int, value: int) -> None:
        operand = ctypes.c_int(check_range(value, *_INT32, "value"))
        self._run(name, check_byte(block, "block"), ctypes.byref(operand))


def _check_key_type(key_type: int) -> None:
    if key_type not in (KEY_A, KEY_B):
        raise ValueError("key_type must be KEY_A or KEY_B, not %r" % (key_type,))
