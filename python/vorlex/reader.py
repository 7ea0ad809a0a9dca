"""One connection to a reader: opening and closing it, the reader's settings, and the card families."""

import ctypes
import enum
from typing import TYPE_CHECKING, Any, AsyncIterator, Callable, Iterator, List, NamedTuple, Optional

from . import _native
from ._connection import Connection
from ._native import check_byte, check_range
from .desfire import Desfire
from .errors import RESULT_OK, VorlexError, error
from .icode_uid import IcodeUid
from .iso14443_4 import Iso14443_4
from .iso14443a import Iso14443A
from .iso14443b import Iso14443B
from .iso15693 import Iso15693
from .sri import Sri

if TYPE_CHECKING:
    from .watch import Card, Event, Monitor


class Mode(enum.IntEnum):
    """The reader's protocol modes. The value is the reader-control state byte that selects it."""

    ISO14443A = 0x05
    ISO15693 = 0x06
    ISO14443B = 0x09  # also the mode of SRI512 / SRI4K cards
    ICODE_UID = 0x0A
    STANDBY = 0x0C
    ISO18000_3M3 = 0x0D


_MODE_FUNCTIONS = {
    Mode.ISO14443A: "ChangeTo14443A",
    Mode.ISO15693: "ChangeTo15693",
    Mode.ISO14443B: "ChangeTo14443B",
    Mode.ICODE_UID: "ChangeToICODEUID",
    Mode.STANDBY: "ChangeToStandby",
    Mode.ISO18000_3M3: "ChangeTo180003M3",
}


class ReaderInfo(NamedTuple):
    """What the reader tells about itself.

    Fields:
        address: the bus address the reader answered from.
        version: the first information word (answer bytes 3-4, little-endian), the firmware version.
        reader_type: the information byte (answer byte 7).
        protocols: the second information word (answer bytes 8-9, little-endian), the set of
            protocols the reader supports.
        scan_time: the inventory scan time in units of 100 ms.
    """

    address: int
    version: int
    reader_type: int
    protocols: int
    scan_time: int


class Reader:
    """One open connection to a reader, over a serial port or TCP.

    Open one with Reader.open_serial() or Reader.open_tcp() and close it with close(), or use it as
    a context manager, which closes it on leaving. Card commands are grouped by family in the
    attributes iso15693, icode_uid (also the ISO18000-3 mode 3 inventory), iso14443a, iso14443_4,
    iso14443b, sri and desfire; switch the reader to the family's mode first
    (set_mode).

    Every method raises VorlexError (as the subclass of the result's kind) when the library returns
    a nonzero result, and PortError with RESULT_NO_PORT, nothing sent, once the connection is closed. The library serialises commands
    process-wide, so a Reader may be shared between threads.
    """

    def __init__(self, port: int, address: int, close_function: str) -> None:
        """Wraps a connection the library has already opened; use open_serial or open_tcp instead."""
        self._connection = Connection(port, address)
        self._close_function = close_function
        self.iso15693 = Iso15693(self._connection)
        self.iso14443a = Iso14443A(self._connection)
        self.iso14443b = Iso14443B(self._connection)
        self.iso14443_4 = Iso14443_4(self._connection)
        self.icode_uid = IcodeUid(self._connection)
        self.sri = Sri(self._connection)
        self.desfire = Desfire(self._connection)

    @classmethod
    def open_serial(cls, com: int) -> "Reader":
        """Opens serial port COM<com> and probes the reader on it.

        On POSIX the device is the path in the environment variable VORLEX_COM<com> when it is set
        (read at this moment), else /dev/ttyS<com-1>.

        Args:
            com: the port index, 1-255.

        Returns:
            The open Reader.

        Raises:
            TypeError, ValueError: com is not an int 1-255; nothing opened.
            VorlexError: RESULT_PORT_IN_USE (the index is already open), RESULT_COMM_ERROR (the
                device could not be opened, or no reader answered), or another library result.
        """
        check_range(com, 1, 255, "com")
        address = ctypes.c_ubyte(0)
        handle = ctypes.c_int(-1)
        result = _native.function("OpenComPort")(com, ctypes.byref(address),
                                                  ctypes.byref(handle))
        if result != RESULT_OK:
            raise _open_error(result, "OpenComPort", com)
        return cls(com, address.value, "CloseSpecComPort")

    @classmethod
    def open_tcp(cls, ip: str, port: int) -> "Reader":
        """Connects to a networked reader and probes it.

        Args:
            ip: the reader's dotted IPv4 address (str).
            port: its TCP port, 1024-65535; also the connection's port index in the library.

        Returns:
            The open Reader.

        Raises:
            TypeError: ip is not a str.
            VorlexError: RESULT_NO_PORT (port outside 1024-65535), RESULT_PORT_IN_USE,
                RESULT_COMM_ERROR (no connection, or no reader answered), or another result.
        """
        if not isinstance(ip, str):
            raise TypeError("ip must be a str, not %s" % type(ip).__name__)
        address = ctypes.c_ubyte(0)
        handle = ctypes.c_int(-1)
        result = _native.function("OpenNetPort")(port, ip.encode("ascii"), ctypes.byref(address),
                                                  ctypes.byref(handle))
        if result != RESULT_OK:
            raise _open_error(result, "OpenNetPort", port)
        return cls(port, address.value, "CloseNetPort")

    @property
    def port(self) -> Optional[int]:
        """The connection's port index, or None once closed."""
        return self._connection.port

    @property
    def address(self) -> int:
        """The reader's bus address, as it last answered."""
        return self._connection.address

    @property
    def closed(self) -> bool:
        """True once close() has succeeded."""
        return self._connection.port is None

    def close(self) -> None:
        """Closes the connection. Closing a closed Reader does nothing.

        Raises:
            VorlexError: the library could not close it (the Reader stays open then).
        """
        port = self._connection.port
        if port is None:
            return
        result = _native.function(self._close_function)(port)
        if result != RESULT_OK:
            raise error(result, function=self._close_function)
        self._connection.port = None

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        port = self._connection.port
        state = "closed" if port is None else "port %d, address 0x%02X" % (port, self.address)
        return "<vorlex.Reader %s>" % state

    def info(self) -> ReaderInfo:
        """Reads the reader information; the library also keeps the scan time it reports.

        Returns:
            ReaderInfo.

        Raises:
            VorlexError: the reader's status or a library result.
        """
        word1, word2 = _native.out_buffer(2), _native.out_buffer(2)
        reader_type, scan_time = ctypes.c_ubyte(0), ctypes.c_ubyte(0)
        self._connection.run("GetReaderInformation", word1, ctypes.byref(reader_type), word2,
                  ctypes.byref(scan_time))
        return ReaderInfo(self.address, word1[0] | word1[1] << 8, reader_type.value,
                          word2[0] | word2[1] << 8, scan_time.value)

    def rf_on(self) -> None:
        """Switches the RF field on.

        Raises:
            VorlexError: the reader's status or a library result.
        """
        self._connection.run("OpenRf")

    def rf_off(self) -> None:
        """Switches the RF field off; the cards lose their session state.

        Raises:
            VorlexError: the reader's status or a library result.
        """
        self._connection.run("CloseRf")

    def set_mode(self, mode: int) -> None:
        """Switches the reader to a protocol mode; the field restarts.

        Args:
            mode: a Mode (or its int value).

        Raises:
            ValueError: not a mode.
            VorlexError: the reader's status or a library result.
        """
        self._connection.run(_MODE_FUNCTIONS[Mode(mode)])

    def watch(self, interval: float = 0.5, count: Optional[int] = None, families: int = 0x3F,
              misses: int = 2) -> Iterator["Event"]:
        """Cards arriving in the field and leaving it, as vorlex.watch.watch() yields them: a card
        monitor polls `families` (vorlex.watch.Families bits) every `interval` seconds."""
        from . import watch
        return watch.watch(self, interval, count, families, misses)

    def monitor(self, callback: Callable[["Event"], None], interval: float = 0.5, families: int = 0x3F,
                misses: int = 2) -> "Monitor":
        """A card monitor that calls `callback` with each event on the library's thread; the
        callback may call this Reader and Monitor.stop(). See vorlex.watch.Monitor."""
        from . import watch
        return watch.Monitor(self, callback, interval, families, misses)

    def events(self, interval: float = 0.5, families: int = 0x3F, misses: int = 2) -> AsyncIterator["Event"]:
        """The card monitor's events for asyncio: ``async for event in reader.events(): ...``."""
        from . import watch
        return watch.events(self, interval, families, misses)

    def scan(self, families: int = 0x3F) -> List["Card"]:
        """Every card in the field, each once: one poll round over `families`."""
        from . import watch
        return watch.scan(self, families)

    def set_led(self, param1: int, param2: int, param3: int) -> None:
        """Sets the LED pattern; the three bytes (0-255 each) go to the reader as they are.

        Raises:
            ValueError, TypeError: a parameter is not an int 0-255.
            VorlexError: the reader's status or a library result.
        """
        self._pattern("SetLED", param1, param2, param3)

    def set_beep(self, param1: int, param2: int, param3: int) -> None:
        """Sets the beeper pattern; the three bytes (0-255 each) go to the reader as they are.

        Raises:
            ValueError, TypeError: a parameter is not an int 0-255.
            VorlexError: the reader's status or a library result.
        """
        self._pattern("SetBeep", param1, param2, param3)

    def _pattern(self, name: str, param1: int, param2: int, param3: int) -> None:
        """Sends a three-byte LED or beeper pattern, each byte checked to be an int 0-255."""
        self._connection.run(name, check_byte(param1, "param1"), check_byte(param2, "param2"),
                  check_byte(param3, "param3"))

    def set_scan_time(self, scan_time: int) -> None:
        """Sets the inventory scan time; the library waits that long for an inventory's answer.

        Args:
            scan_time: 0-255, in units of 100 ms.

        Raises:
            ValueError, TypeError: not an int 0-255.
            VorlexError: the reader's status or a library result.
        """
        value = ctypes.c_ubyte(check_byte(scan_time, "scan_time"))
        self._connection.run("WriteInventoryScanTime", ctypes.byref(value))


def _open_error(result: int, function: str, port: int) -> VorlexError:
    """The error of a failed open, with the library's reason for it (GetLastSystemError)."""
    text = ctypes.create_string_buffer(256)
    system_error = _native.function("GetLastSystemError")(port, text, len(text))
    reason = text.value.decode("utf-8", "replace") or None
    return error(result, function=function, reason=reason, system_error=system_error)
