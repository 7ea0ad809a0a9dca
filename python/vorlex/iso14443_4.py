"""ISO14443-4 processor cards: RATS, then APDUs with transceive(), which frames them in I-blocks
(chained both ways when they do not fit one block) and answers the card's waiting-time requests.

Activate the card first (Mode.ISO14443A, then reader.iso14443a.activate()), then rats().
"""

import ctypes
from typing import NamedTuple

from ._connection import CardErrors, Connection
from .errors import RESULT_BAD_RESPONSE, STATUS_ISO14443A_CARD_ERROR, Family, error
from ._native import BytesLike, check_range, in_buffer, out_buffer


# The status with which the transparent channel reports that the card stayed silent.
CHANNEL_ERROR = STATUS_ISO14443A_CARD_ERROR
_CARD_ERRORS = CardErrors(CHANNEL_ERROR, Family.ISO14443A)

_OPTION1, _OPTION2 = 0xCF, 0x0F  # the reader's options for ISO14443-4 blocks
_RESPONSE_SIZE = 251
_MAX_BLOCK = 246                  # what the channel carries in one request
_FRAME_SIZES = (16, 24, 32, 40, 48, 64, 96, 128, 256)
_MAX_WAITS = 200                  # waiting-time requests answered in a row, as the library does
_CHAINING, _CID_FOLLOWS = 0x10, 0x08


class ApduResponse(NamedTuple):
    """A card's answer to an APDU: its data and the status word (SW1 << 8 | SW2)."""

    data: bytes
    sw: int

    @property
    def ok(self) -> bool:
        """True for status word 90 00."""
        return self.sw == 0x9000


class Iso14443_4:
    """The ISO14443-4 commands of one Reader (its attribute iso14443_4).

    Methods raise VorlexError on a failed exchange: CHANNEL_ERROR (0x10) with the reader's code in
    error_code (the card stayed silent), another reader status or a library result;
    RESULT_BAD_RESPONSE for a block that breaks the protocol. An APDU's own status word is no
    error: it comes back in ApduResponse.sw.

    Attributes:
        cid: the card identifier (0-14) sent in every block; set by rats().
    """

    def __init__(self, connection: Connection) -> None:
        self._connection = connection
        self.cid = 0
        self._block = 0
        self._card_frame = 16  # the largest block the card takes, from its ATS

    def _exchange(self, block: bytes) -> bytes:
        """One block to the card through the transparent channel, its answer block back."""
        response = out_buffer(_RESPONSE_SIZE)
        length = ctypes.c_ubyte(_RESPONSE_SIZE)
        self._connection.run("ISO14443ATransparentCmd", _OPTION1, _OPTION2, len(block), ctypes.byref(length),
                             in_buffer(block, len(block), "block"), response, card_errors=_CARD_ERRORS)
        return bytes(response[:min(length.value, _RESPONSE_SIZE)])

    def _answer_waits(self, answer: bytes) -> bytes:
        """Answers S(WTX) requests (the card asking for more time) until another block comes."""
        for _ in range(_MAX_WAITS):
            if not answer or answer[0] & 0xF7 != 0xF2:
                return answer
            # The card's own block sent back: the same control byte, CID and multiplier.
            answer = self._exchange(answer)
        raise error(RESULT_BAD_RESPONSE, function="ISO14443ATransparentCmd")

    def _pcb(self, base: int) -> int:
        return base | self._block | _CID_FOLLOWS

    def rats(self, cid: int = 0, fsdi: int = 7) -> bytes:
        """Sends the RATS that starts the protocol and keeps `cid` for the blocks that follow.

        Args:
            cid: the card identifier, 0-14.
            fsdi: the largest block the reader takes, as its code 0-8 (16 ... 256 bytes); the
                default 7 (128 bytes) fits the reader's channel.

        Returns:
            The ATS as the card sent it.
        """
        check_range(cid, 0, 14, "cid")
        check_range(fsdi, 0, 8, "fsdi")
        ats = self._exchange(bytes([0xE0, fsdi << 4 | cid]))
        self.cid, self._block = cid, 0
        # T0's low nibble (FSCI) gives the card's frame size, when the ATS carries T0.
        self._card_frame = _FRAME_SIZES[min(ats[1] & 0x0F, 8)] if len(ats) > 1 else 16
        return ats

    def transceive(self, apdu: BytesLike) -> ApduResponse:
        """Sends one APDU and returns the card's answer, whatever its status word.

        Args:
            apdu: the command APDU (CLA INS P1 P2 [Lc data] [Le]), at least 4 bytes.

        Raises:
            VorlexError: as the class says.
            TypeError, ValueError: apdu is not bytes-like of at least 4 bytes; nothing sent.
        """
        if isinstance(apdu, (int, str)):
            raise TypeError("apdu must be bytes-like, not %s" % type(apdu).__name__)
        raw = bytes(apdu)
        if len(raw) < 4:
            raise ValueError("apdu must be at least 4 bytes, not %d" % len(raw))
        # A block: control byte, CID, information field, CRC_A (2 bytes, added by the reader).
        room = min(self._card_frame, _MAX_BLOCK + 2) - 4
        pieces = [raw[i:i + room] for i in range(0, len(raw), room)]
        for index, piece in enumerate(pieces):
            last = index == len(pieces) - 1
            answer = self._answer_waits(self._exchange(bytes([self._pcb(0x02 | (0 if last else _CHAINING)),
                                                              self.cid]) + piece))
            if not last:
                if not answer or answer[0] & 0xE6 != 0xA2:  # R(ACK) expected for a chained block
                    raise error(RESULT_BAD_RESPONSE, function="ISO14443ATransparentCmd")
                self._block ^= 1
        data = b""
        while True:
            if not answer or answer[0] & 0xE2 != 0x02:  # an I-block
                raise error(RESULT_BAD_RESPONSE, function="ISO14443ATransparentCmd")
            start = 2 if answer[0] & _CID_FOLLOWS else 1
            data += answer[start:]
            self._block ^= 1
            if not answer[0] & _CHAINING:
                break
            answer = self._answer_waits(self._exchange(bytes([self._pcb(0xA2), self.cid])))
        if len(data) < 2:
            raise error(RESULT_BAD_RESPONSE, function="ISO14443ATransparentCmd")
        return ApduResponse(data[:-2], data[-2] << 8 | data[-1])

    def deselect(self) -> None:
        """Ends the protocol with S(DESELECT); the card is silent until activated again."""
        self._exchange(bytes([0xCA, self.cid]))


