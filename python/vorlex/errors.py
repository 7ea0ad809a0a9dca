"""Result codes, statuses with their texts, and the exception every failed call raises.

A call into the library returns an int that is either the reader's status byte passed through
(0 = success) or one of the library's own codes; both share one value space. The library's codes
are listed once, in RESULT_CODES, as the public header lists them; the RESULT_... constants carry
the same values. Result names every value the library or the reader gives, Family the card
families whose error codes status_text() explains.
"""

import enum
from typing import Dict, Optional, Tuple

# The library's own result codes: (name, value, meaning), in the header's order.
RESULT_CODES: Tuple[Tuple[str, int, str], ...] = (
    ("RESULT_OK", 0x00, "success"),
    ("RESULT_BAD_STATE", 0x03, "state byte not allowed for this read; nothing was sent"),
    ("RESULT_COMM_ERROR", 0x30, "write failed, no complete answer in time, or connection failed"),
    ("RESULT_CRC_ERROR", 0x31, "the answer failed the CRC test"),
    ("RESULT_BAD_RESPONSE", 0x32, "the answer has a shape that cannot be used; nothing was written"),
    ("RESULT_PORT_IN_USE", 0x35, "the port index is already open"),
    ("RESULT_BAD_PARAM", 0x36, "an argument the frame or a buffer cannot carry; nothing was sent"),
    ("RESULT_NO_PORT", 0x37, "the port index names no connection, or the device cannot be opened"),
    ("RESULT_INTEGRITY_ERROR", 0x33,
     "a card's answer failed its integrity check in a secure session; nothing was written and the session ended"),
    ("RESULT_AUTH_ERROR", 0xAE, "the card's final authentication cryptogram did not match"),
    ("RESULT_MONITOR_RUNNING", 0x38, "the connection already has a card monitor; nothing was started"),
    ("RESULT_NO_MONITOR", 0x39, "the connection has no card monitor that queues its events"),
    ("RESULT_NO_EVENT", 0x3A, "no card event came within the time given"),
)

RESULT_OK = 0x00
RESULT_BAD_STATE = 0x03
RESULT_COMM_ERROR = 0x30
RESULT_CRC_ERROR = 0x31
RESULT_BAD_RESPONSE = 0x32
RESULT_INTEGRITY_ERROR = 0x33
RESULT_PORT_IN_USE = 0x35
RESULT_BAD_PARAM = 0x36
RESULT_NO_PORT = 0x37
RESULT_MONITOR_RUNNING = 0x38
RESULT_NO_MONITOR = 0x39
RESULT_NO_EVENT = 0x3A
RESULT_AUTH_ERROR = 0xAE

_BY_VALUE: Dict[int, Tuple[str, str]] = {value: (name, text) for name, value, text in RESULT_CODES}


class Result(enum.IntEnum):
    """Every result the library returns by name: its own codes and the reader's statuses.

    Result(code).text is what it means (the library's text); a value the library does not know
    is no member (use result_text(code) for any int).
    """

    OK = 0x00
    NOT_IN_MODE = 0x01          # command not available in the reader's current protocol mode
    UNKNOWN_COMMAND = 0x02
    BAD_STATE = 0x03            # the library's: state byte not allowed for this read
    READER_BAD_PARAMETER = 0x04  # wrong data length, or a parameter the reader refuses
    RF_OFF = 0x05
    NO_CARD = 0x0E
    ISO15693_TAG_ERROR = 0x0F   # error_code: the tag's code (Family.ISO15693)
    ISO14443A_CARD_ERROR = 0x10  # error_code: the card's or protocol's code (Family.ISO14443A)
    SRI_CARD_ERROR = 0x11       # error_code: Family.SRI
    ISO14443B_CARD_ERROR = 0x1B  # error_code: Family.ISO14443B
    ICODE_UID_REFUSED = 0x20
    MORE_FRAMES = 0x22
    RECORD_CONTINUES = 0x23
    COMM_ERROR = 0x30
    CRC_ERROR = 0x31
    BAD_RESPONSE = 0x32
    INTEGRITY_ERROR = 0x33
    PORT_IN_USE = 0x35
    BAD_PARAM = 0x36
    NO_PORT = 0x37
    MONITOR_RUNNING = 0x38
    NO_MONITOR = 0x39
    NO_EVENT = 0x3A
    AUTH_ERROR = 0xAE

    @property
    def text(self) -> str:
        """What the result means."""
        return result_text(self.value)


class Family(enum.IntEnum):
    """Card families whose error codes have texts (the header's VORLEX_FAMILY_... values)."""

    ISO15693 = 1
    ISO14443A = 2
    ISO14443B = 3
    SRI = 4
    DESFIRE = 5
    ICODE_UID = 6


__all__ = ["RESULT_CODES", "Result", "Family", "VorlexError", "result_name", "result_text",
           "status_text"] + [name for name, _, _ in RESULT_CODES]


def result_name(code: int) -> str:
    """Names a result.

    Args:
        code: a result returned by the library.

    Returns:
        The library's name for it ("RESULT_NO_PORT"), or "STATUS_0xNN" for a value that is not one
        of the library's codes (a reader or card status passed through).
    """
    entry = _BY_VALUE.get(code)
    return entry[0] if entry else "STATUS_0x%02X" % code


def result_text(code: int) -> str:
    """What a result means, from the library (GetResultText); the library's own codes are known
    without it."""
    from . import _native  # the library is loaded only when a text needs it
    try:
        text: bytes = _native.function("GetResultText")(code)
        return text.decode("utf-8", "replace")
    except OSError:
        entry = _BY_VALUE.get(code)
        return entry[1] if entry else "status 0x%02X" % code


def status_text(family: int, code: int) -> str:
    """What a card error code of a family means (GetStatusText), e.g.
    status_text(Family.ISO14443A, 0x08)."""
    from . import _native
    try:
        text: bytes = _native.function("GetStatusText")(int(family), code)
        return text.decode("utf-8", "replace")
    except OSError:
        return "error code 0x%02X" % code


class VorlexError(Exception):
    """A library call returned a nonzero result.

    Attributes:
        code: the result (int): a library code from RESULT_CODES or a reader or card status.
        name: result_name(code).
        status: Result(code), or None for a value the library does not name.
        function: the name of the library function that returned it, or None.
        error_code: the card's or protocol's error code the library handed out with the family's
            error status (ISO15693 0x0F, ISO14443A and DESFire 0x10, SRI 0x11), else None.
        family: the Family whose code error_code is, or None.
        reason: for a failed open, why it failed (GetLastSystemError's text), else None.
        system_error: the operating system's error number behind that, 0 when it was not the
            system's, None when no reason was asked.
        status_family: the Family whose card statuses the function returns as its result
            (DESFire), or None.
    """

    def __init__(self, code: int, name: Optional[str] = None, function: Optional[str] = None,
                 error_code: Optional[int] = None, family: Optional[int] = None,
                 reason: Optional[str] = None, system_error: Optional[int] = None,
                 status_family: Optional[int] = None) -> None:
        self.code = code
        self.name = name if name is not None else result_name(code)
        self.status: Optional[Result] = Result(code) if code in Result.__members__.values() else None
        self.function = function
        self.error_code = error_code
        self.family = Family(family) if family is not None else None
        self.reason = reason
        self.system_error = system_error
        self.status_family = Family(status_family) if status_family is not None else None
        super().__init__(code, self.name)

    @property
    def text(self) -> str:
        """What the result means, and the card's error code with its meaning when there is one."""
        if self.status_family is not None and self.code not in _BY_VALUE and self.error_code is None:
            text = status_text(self.status_family, self.code)  # a card's status passed through
        else:
            text = result_text(self.code)
        if self.error_code is not None:
            text += "; error code 0x%02X" % self.error_code
            if self.family is not None:
                text += ": " + status_text(self.family, self.error_code)
        if self.reason:
            text += " (%s)" % self.reason
        return text

    def __str__(self) -> str:
        text = "%s (0x%02X: %s)" % (self.name, self.code, self.text)
        return "%s: %s" % (self.function, text) if self.function else text
