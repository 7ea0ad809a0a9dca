"""ISO14443A cards: activation through the cascade levels, and Mifare Classic blocks and values.

Switch the reader to Mode.ISO14443A first, then activate() a card; the Mifare commands go to the
card activated last, after authenticate() for the sector of the block.
"""

import ctypes
from typing import TYPE_CHECKING, Any, NamedTuple

from .errors import Family
from ._native import BytesLike,  check_byte, check_range, in_buffer, out_buffer
from .errors import RESULT_BAD_RESPONSE, VorlexError

if TYPE_CHECKING:
    from .reader import Reader

# The status with which the reader hands on a card's or the protocol's error; its code comes with it.
CARD_ERROR = 0x10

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

    def __init__(self, reader: "Reader") -> None:
        self._reader = reader

    def _run(self, name: str, *args: Any) -> None:
        """Runs a command whose ErrorCode is its argument before the port index."""
        error_code = ctypes.c_ubyte(0)
        self._reader._run(name, *args, ctypes.byref(error_code), error_status=CARD_ERROR,
                          error_code=error_code, family=Family.ISO14443A)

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
        raise VorlexError(RESULT_BAD_RESPONSE, function=_LEVELS[-1][1])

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

    def _value_command(self, name: str, block: int, value: int) -> None:
        operand = ctypes.c_int(check_range(value, *_INT32, "value"))
        self._run(name, check_byte(block, "block"), ctypes.byref(operand))
