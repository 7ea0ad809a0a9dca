"""The exception every failed call raises, and the names and texts of results.

A call into the library returns an int that is either the reader's status byte passed through
(0 = success) or one of the library's own codes; both share one value space. The tables come from
the public header (_header, generated); the texts from the library itself.
"""

from typing import Dict, Optional, Tuple

from ._header import RESULT_CODES, Family, Result

_BY_VALUE: Dict[int, Tuple[str, str]] = {value: (name, text) for name, value, text in RESULT_CODES}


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
    """What a result means, from the library (GetResultText); without the library, the header's
    text of one of its own codes."""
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
