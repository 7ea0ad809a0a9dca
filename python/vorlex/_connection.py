"""One open connection as the card families use it: the port index, the reader's bus address, and
the one way every command runs."""

import ctypes
from typing import Any, NamedTuple, Optional

from . import _native
from .errors import RESULT_NO_PORT, RESULT_OK, error


class CardErrors(NamedTuple):
    """How a family hands on a card's error: the reader status with which ErrorCode holds the
    card's code, and the Family whose code it is."""

    status: int
    family: int


class Connection:
    """The connection a Reader opened, shared by its card families.

    Attributes:
        port: the port index, or None once closed.
    """

    def __init__(self, port: int, address: int) -> None:
        self.port: Optional[int] = port
        self._address = ctypes.c_ubyte(address)

    @property
    def address(self) -> int:
        """The reader's bus address, as it last answered."""
        return self._address.value

    def run(self, name: str, *args: Any, card_errors: Optional[CardErrors] = None,
            status_family: Optional[int] = None) -> None:
        """Runs library function `name` as fn(&address, *args, [&ErrorCode,] port).

        Args:
            name: the function; one of the header's.
            args: the arguments between the address and the ErrorCode or the port index.
            card_errors: for a function whose argument before the port index is ErrorCode: the
                status with which it holds the card's code. The code comes with the error then.
            status_family: the Family whose card statuses the function returns as its result.

        Raises:
            VorlexError: of the result's kind; RESULT_NO_PORT, nothing sent, once closed.
        """
        if self.port is None:
            raise error(RESULT_NO_PORT, function=name)
        code = ctypes.c_ubyte(0)
        extra = (ctypes.byref(code),) if card_errors is not None else ()
        result = _native.function(name)(ctypes.byref(self._address), *args, *extra, self.port)
        if result != RESULT_OK:
            carried = card_errors is not None and result == card_errors.status
            raise error(result, function=name, error_code=code.value if carried else None,
                        family=card_errors.family if carried and card_errors else None, status_family=status_family)
