"""ISO14443B cards: request, anticollision, select (ATTRIB), halt and the transparent channel.

Switch the reader to Mode.ISO14443B first.
"""

import ctypes
from typing import Any, NamedTuple

from ._connection import CardErrors, Connection
from .errors import STATUS_ISO14443B_CARD_ERROR, Family
from ._native import BytesLike, check_byte, check_range, in_buffer, out_buffer


# The status with which the reader hands on a card's or the protocol's error; its code comes with it.
CARD_ERROR = STATUS_ISO14443B_CARD_ERROR
_CARD_ERRORS = CardErrors(CARD_ERROR, Family.ISO14443B)

_MAX_DATA = 246


class TypeBCard(NamedTuple):
    """A card's ATQB: its PUPI (4 bytes), application data (4, byte 0 the AFI) and protocol info (3)."""

    pupi: bytes
    app_data: bytes
    prot_info: bytes


class Attrib(NamedTuple):
    """A selected card's answer to ATTRIB: its CID (0 when it takes none) and MBLI."""

    cid: int
    mbli: int


class Iso14443B:
    """The ISO14443B commands of one Reader (its attribute iso14443b).

    Every method raises VorlexError on a nonzero result: CARD_ERROR (0x1B) with the card's code in
    error_code (0x01 no card answered, 0x02 collision), another reader status, or a library result.
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection

    def _run(self, name: str, *args: Any) -> None:
        self._connection.run(name, *args, card_errors=_CARD_ERRORS)

    def _atqb(self, name: str, afi: int, slots: int, wake: bool) -> TypeBCard:
        check_range(slots, 0, 4, "slots")
        param = (0x08 if wake else 0) | slots
        pupi, app, prot = out_buffer(4), out_buffer(4), out_buffer(3)
        self._run(name, check_byte(afi, "afi"), param, pupi, app, prot)
        return TypeBCard(bytes(pupi), bytes(app), bytes(prot))

    def request(self, afi: int = 0, slots: int = 0, wake: bool = False) -> TypeBCard:
        """REQB (or WUPB with wake, halted cards too) to the cards of `afi` (0: all) over 2^slots
        slots (0-4); the card in slot 0 answers.

        Raises:
            VorlexError: as the class says (code 0x01: no card answered).
            TypeError, ValueError: a bad afi or slots; nothing sent.
        """
        return self._atqb("ISO14443BRequest", afi, slots, wake)

    def anticollision(self, afi: int = 0, slots: int = 4, wake: bool = False) -> TypeBCard:
        """The reader walks the slots and answers the ATQB of the first card alone in its slot."""
        return self._atqb("ISO14443BAnticoll", afi, slots, wake)

    def select(self, pupi: BytesLike, cid: int = 0, param1: int = 0, param2: int = 0, param3: int = 0x01) -> Attrib:
        """ATTRIB: activates the card with this PUPI and gives it `cid` (0-15).

        Args:
            pupi: 4 bytes, as request() returned them.
            cid: the card identifier (ATTRIB parameter 4, low 4 bits).
            param1, param2, param3: ATTRIB parameters 1-3 (0-255 each).
        """
        cid_out, mbli = ctypes.c_ubyte(0), ctypes.c_ubyte(0)
        self._run("ISO14443BSelect", in_buffer(pupi, 4, "pupi"), check_byte(param1, "param1"),
                  check_byte(param2, "param2"), check_byte(param3, "param3"), check_range(cid, 0, 15, "cid"), 0,
                  ctypes.byref(cid_out), ctypes.byref(mbli))
        return Attrib(cid_out.value, mbli.value)

    def halt(self, pupi: BytesLike) -> None:
        """HLTB: the card with this PUPI answers only WUPB from then on."""
        self._run("ISO14443BHalt", in_buffer(pupi, 4, "pupi"))

    def transceive(self, data: BytesLike, response_length: int) -> bytes:
        """Hands `data` (0-246 bytes) to the active card as it is and returns `response_length`
        (0-255) bytes of its answer (zeros where the answer is shorter)."""
        if isinstance(data, (int, str)):
            raise TypeError("data must be bytes-like, not %s" % type(data).__name__)
        raw = bytes(data)
        if len(raw) > _MAX_DATA:
            raise ValueError("data must be 0\u2013%d bytes, not %d" % (_MAX_DATA, len(raw)))
        response = out_buffer(max(1, check_byte(response_length, "response_length")))
        self._run("ISO14443BTransparentCmd", 0, 0, len(raw), response_length,
                  in_buffer(raw, len(raw), "data") if raw else None, response)
        return bytes(response[:response_length])
