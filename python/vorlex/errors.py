"""Result codes and the exception every failed call raises.

A call into the library returns an int that is either the reader's status byte passed through
(0 = success) or one of the library's own codes; both share one value space. The library's codes
are listed once, in RESULT_CODES, as the public header lists them; the names below are generated
from that list.
"""

# The library's own result codes: (name, value, meaning), in the header's order.
RESULT_CODES = (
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
)

_BY_VALUE = {value: (name, text) for name, value, text in RESULT_CODES}

# RESULT_OK, RESULT_COMM_ERROR, ... as module constants.
globals().update({name: value for name, value, _ in RESULT_CODES})

__all__ = ["RESULT_CODES", "VorlexError", "result_name"] + [name for name, _, _ in RESULT_CODES]


def result_name(code):
    """Names a result.

    Args:
        code: a result returned by the library.

    Returns:
        The library's name for it ("RESULT_NO_PORT"), or "STATUS_0xNN" for a value that is not one
        of the library's codes (a reader or card status passed through).
    """
    entry = _BY_VALUE.get(code)
    return entry[0] if entry else "STATUS_0x%02X" % code


class VorlexError(Exception):
    """A library call returned a nonzero result.

    Attributes:
        code: the result (int): a library code from RESULT_CODES or a reader or card status.
        name: result_name(code).
        function: the name of the library function that returned it, or None.
        error_code: the card's or protocol's error code the library handed out with the family's
            error status (ISO15693 0x0F, ISO14443A and DESFire 0x10, SRI 0x11), else None.
    """

    def __init__(self, code, name=None, function=None, error_code=None):
        self.code = code
        self.name = name if name is not None else result_name(code)
        self.function = function
        self.error_code = error_code
        super().__init__(code, self.name)

    def __str__(self):
        text = self.name if self.code not in _BY_VALUE else "%s (0x%02X: %s)" % (
            self.name, self.code, _BY_VALUE[self.code][1])
        if self.error_code is not None:
            text += ", error code 0x%02X" % self.error_code
        return "%s: %s" % (self.function, text) if self.function else text
