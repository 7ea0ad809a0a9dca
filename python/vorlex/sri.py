"""SRI512 and SRI4K memory cards: anticollision, select, blocks and UID.

They answer in the reader's ISO14443B mode: switch the reader to Mode.ISO14443B first. A card is
found by its chip ID (one byte, drawn by the card at each initiate or 16-slot call), selected by it,
then read and written block by block (4 bytes each).
"""

import ctypes
from typing import Any, List

from ._connection import CardErrors, Connection
from .errors import STATUS_SRI_CARD_ERROR, Family
from ._native import BytesLike, check_byte, check_range, in_buffer, out_buffer
from .errors import VorlexError


# The status with which the reader hands on a card's or the protocol's error; its code comes with it.
CARD_ERROR = STATUS_SRI_CARD_ERROR
_CARD_ERRORS = CardErrors(CARD_ERROR, Family.SRI)


class Sri:
    """The SRI512 / SRI4K commands of one Reader (its attribute sri).

    Every method raises VorlexError on a nonzero result: CARD_ERROR (0x11, with the card's code in
    error_code where the command hands one out), another reader status, or a library result.
    Arguments of the wrong type or range raise TypeError or ValueError, nothing sent.
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection

    def _chip_id_command(self, name: str, *args: Any) -> int:
        chip_id = ctypes.c_ubyte(0)
        self._connection.run(name, *args, ctypes.byref(chip_id), card_errors=_CARD_ERRORS)
        return chip_id.value

    def initiate(self) -> int:
        """Initiate: the cards in the field enter the anticollision with new chip IDs.

        Returns:
            The chip ID that answered (with one card in the field, that card's).

        Raises:
            VorlexError: as the class says (the emulator: code 0x02 when several cards answered).
        """
        return self._chip_id_command("SRI512_4K_Initiate")

    def pcall16(self) -> int:
        """The 16-slot call: the cards draw new chip IDs, whose low 4 bits are their slot.

        Returns:
            The chip ID of the card in slot 0.

        Raises:
            VorlexError: as the class says (the emulator: code 0x01 for an empty slot, 0x02 for
                several cards in it).
        """
        return self._chip_id_command("SRI512_4K_PCall16")

    def slot_marker(self, slot: int) -> int:
        """The slot marker for a slot after pcall16().

        Args:
            slot: 0-15.

        Returns:
            The chip ID of the card in that slot.

        Raises:
            VorlexError: as pcall16().
            TypeError, ValueError: slot is not an int 0-15; nothing sent.
        """
        return self._chip_id_command("SRI512_4K_SlotMarker", check_range(slot, 0, 15, "slot"))

    def anticollision(self) -> List[int]:
        """Finds the chip IDs of the cards in the field: initiate, then one round of the 16-slot
        call and the slot markers 1-15.

        A card error on the initiate (several cards answered at once) is expected and passed over;
        in the round, a slot where no card or several cards answered gives no chip ID. Cards that
        shared a slot are missing from the list: call again, each round draws new chip IDs.

        Returns:
            The chip IDs found, in slot order. Each can be passed to select() at once.

        Raises:
            VorlexError: any result but CARD_ERROR.
        """
        try:
            self.initiate()
        except VorlexError as e:
            if e.code != CARD_ERROR:
                raise
        chip_ids = []
        for slot in range(16):
            try:
                chip_ids.append(self.pcall16() if slot == 0 else self.slot_marker(slot))
            except VorlexError as e:
                if e.code != CARD_ERROR:
                    raise
        return chip_ids

    def select(self, chip_id: int) -> int:
        """Selects the card with this chip ID; another selected card is deselected.

        Args:
            chip_id: 0-255, as initiate(), pcall16(), slot_marker() or anticollision() gave it.

        Returns:
            The chip ID the card answered with.

        Raises:
            VorlexError: as the class says (the emulator: code 0x01 when no card has that chip ID).
            TypeError, ValueError: chip_id is not an int 0-255; nothing sent.
        """
        chip = ctypes.c_ubyte(check_byte(chip_id, "chip_id"))
        self._connection.run("SRI512_4K_Select", ctypes.byref(chip), card_errors=_CARD_ERRORS)
        return chip.value

    def read_block(self, block: int) -> bytes:
        """Reads a block of the selected card.

        Args:
            block: 0-255.

        Returns:
            The 4 bytes, in card order.

        Raises:
            VorlexError: as the class says (the emulator: code 0x03 beyond the card's memory).
            TypeError, ValueError: a bad block number; nothing sent.
        """
        data = out_buffer(4)
        self._connection.run("SRI512_4K_ReadBlock", check_byte(block, "block"), data, card_errors=_CARD_ERRORS)
        return bytes(data)

    def write_block(self, block: int, data: BytesLike) -> None:
        """Writes a block of the selected card.

        Args:
            block: 0-255.
            data: 4 bytes, in card order.

        Raises:
            VorlexError: as the class says; a card error is CARD_ERROR without error_code, as the
                command hands out no code.
            TypeError, ValueError: a bad block number or data; nothing sent.
        """
        self._connection.run("SRI512_4K_WriteBlock", check_byte(block, "block"), in_buffer(data, 4, "data"))

    def uid(self) -> bytes:
        """Reads the selected card's UID.

        Returns:
            The 8 bytes, in the order the card sends them.

        Raises:
            VorlexError: as the class says.
        """
        uid = out_buffer(8)
        self._connection.run("SRI512_4K_GetUID", uid, card_errors=_CARD_ERRORS)
        return bytes(uid)

    def completion(self) -> None:
        """Deactivates the selected card until the field is reset."""
        self._connection.run("SRI512_4K_Completion")

    def reset_to_inventory(self) -> None:
        """Sends the selected card back to the anticollision, keeping its chip ID."""
        self._connection.run("SRI512_4K_ResetToInventory")
