"""Result codes, statuses with their texts, and the exceptions failed calls raise.

A call into the library returns an int that is either the reader's status byte passed through
(0 = success) or one of the library's own codes; both share one value space. RESULT_CODES lists the
library's codes and READER_STATUSES the reader's statuses, as the public header lists them; the
RESULT_... and STATUS_... constants carry the same values. Result names every value the library
or the reader gives, Family the card families whose error codes status_text() explains.

Every failed call raises a VorlexError; its subclass says what kind of failure it is
(CommunicationError, PortError, ArgumentError, ReaderError, NoCardError, CardError,
AuthenticationError, IntegrityError), as the header gives each result its kind. A result of no
kind raises VorlexError itself.
"""

from typing import Optional, Type

from . import _failures, _header
from ._error import VorlexError as VorlexError, result_name as result_name, result_text as result_text
from ._error import status_text as status_text
from ._failures import *  # the exception class of each kind of failure
from ._header import *  # RESULT_CODES, READER_STATUSES, Result, Family and the constants

# Grown by "+=" of the modules' literal lists, a form type checkers read.
__all__ = ["VorlexError", "result_name", "result_text", "status_text"]
__all__ += _header.__all__
__all__ += _failures.__all__

_LIBRARY_CODES = frozenset(value for _, value, _ in _header.RESULT_CODES)


def error_class(code: int, error_code: Optional[int] = None, family: Optional[int] = None,
                status_family: Optional[int] = None) -> Type[VorlexError]:
    """The exception class of a failed result: that of its kind, else VorlexError.

    A card's error code with a kind of its own (a wrong Mifare key) gives that kind; so does a
    card's status returned as the result (DESFire), which is a card's refusal otherwise.
    """
    kind = None
    if error_code is not None and family is not None:
        kind = _header.CARD_CODE_KINDS.get((int(family), error_code))
    elif status_family is not None and code not in _LIBRARY_CODES:
        kind = _header.CARD_CODE_KINDS.get((int(status_family), code), _header.VORLEX_FAILURE_CARD)
    if kind is None:
        kind = _header.RESULT_KINDS.get(code)
    return _failures.KIND_CLASSES.get(kind, VorlexError) if kind is not None else VorlexError


def error(code: int, function: Optional[str] = None, error_code: Optional[int] = None,
          family: Optional[int] = None, reason: Optional[str] = None, system_error: Optional[int] = None,
          status_family: Optional[int] = None) -> VorlexError:
    """The exception for a failed result, of the class error_class() gives; the arguments as
    VorlexError takes them."""
    cls = error_class(code, error_code, family, status_family)
    return cls(code, function=function, error_code=error_code, family=family, reason=reason,
               system_error=system_error, status_family=status_family)
