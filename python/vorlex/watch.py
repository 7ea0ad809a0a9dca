"""Cards arriving in the field and leaving it, through the library's card monitor: a thread of the
library polls the chosen families of one connection and reports each change.

    with vorlex.Reader.open_serial(1) as reader:
        for event in reader.watch(interval=0.5):
            print(event.kind, event.card)          # arrived ISO15693 E0 07 10 00 D4 C3 B2 A1

Three forms: an iterator (Reader.watch), a callback called on the library's thread
(Reader.monitor), and an asyncio async iterator (``async for event in reader.events()``). A card
has left once it has not answered `misses` polls in a row (2 unless asked otherwise). A reader that
is lost is opened again by the library: a "reader_lost" event, the cards "left", then
"reader_back" and the cards seen then "arrived" again.
"""

from __future__ import annotations

import asyncio
import ctypes
import enum
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, AsyncIterator, Callable, Dict, Iterator, List, Optional, Tuple

from . import _native
from .errors import RESULT_NO_EVENT, RESULT_NO_PORT, RESULT_OK, VorlexError

if TYPE_CHECKING:
    from .reader import Reader


class Families(enum.IntFlag):
    """The card families a monitor polls (VORLEX_WATCH_...)."""

    ISO15693 = 0x01
    ISO14443A = 0x02
    ISO14443B = 0x04
    SRI = 0x08
    ICODE_UID = 0x10
    ISO18000_3 = 0x20
    ALL = 0x3F


_FAMILY_NAMES = {Families.ISO15693: "ISO15693", Families.ISO14443A: "ISO14443A",
                 Families.ISO14443B: "ISO14443B", Families.SRI: "SRI", Families.ICODE_UID: "ICODE UID",
                 Families.ISO18000_3: "ISO18000-3"}
_KINDS = {1: "arrived", 2: "left", 3: "reader_lost", 4: "reader_back", 5: "overflow"}
_WAIT_MS = 200  # how long one wait for an event lasts, so that Ctrl-C and a stop are seen soon
_MAX_SCAN = 256


@dataclass(frozen=True)
class Card:
    """A card in the field: its family ("ISO15693", "ISO14443A", "ISO14443B", "SRI", "ICODE UID",
    "ISO18000-3"), its UID as the reader hands it out (an ISO15693 UID least significant byte first;
    the PUPI of an ISO14443B card; the first 8 bytes of an ICODE UID record; the whole EPC of an
    ISO18000-3 tag), what tells its kind (DSFID; SAK; AFI; chip ID) and the library's Info bytes
    (the header's table: ATQA and SAK, application data and protocol info, the rest of an ICODE
    UID record, ...)."""

    family: str
    uid: bytes
    details: Tuple[Tuple[str, int], ...] = field(default=(), compare=False)
    info: bytes = field(default=b"", compare=False)

    @property
    def uid_text(self) -> str:
        """The UID as people read it: most significant byte first for ISO15693 ("E0 ...")."""
        shown = bytes(reversed(self.uid)) if self.family == "ISO15693" else self.uid
        return shown.hex(" ").upper()

    def __str__(self) -> str:
        return " ".join([self.family, self.uid_text] + ["%s %02X" % d for d in self.details])


@dataclass(frozen=True)
class Event:
    """kind "arrived" or "left" with the card; "reader_lost" (result: what ended the polling),
    "reader_back", or "overflow" (dropped: how many events the full queue lost) with no card.
    sequence counts 1, 2, 3, ... per monitor; time is the library's millisecond clock."""

    kind: str
    card: Optional[Card]
    sequence: int = field(default=0, compare=False)
    time: int = field(default=0, compare=False)
    result: int = field(default=RESULT_OK, compare=False)
    dropped: int = field(default=0, compare=False)


def _card(e: _native.CardEvent) -> Card:
    uid = bytes(e.Uid[:e.UidLen])
    info = bytes(e.Info[:e.InfoLen])
    family = Families(e.Family)
    details: Tuple[Tuple[str, int], ...] = ()
    if family == Families.ISO15693 and info:
        details = (("DSFID", info[0]),)
    elif family == Families.ISO14443A and len(info) >= 3:
        details = (("SAK", info[2]),)
    elif family == Families.ISO14443B and info:
        details = (("AFI", info[0]),)
    elif family == Families.SRI and info:
        details = (("chip ID", info[0]),)
    elif family == Families.ISO18000_3:
        uid += info[1:]  # the EPC beyond the 12 bytes of Uid
    return Card(_FAMILY_NAMES[family], uid, details, info)


def _event(e: _native.CardEvent) -> Event:
    card = _card(e) if e.Kind in (1, 2) else None
    return Event(_KINDS.get(e.Kind, "unknown"), card, e.Sequence, e.Time, e.Result, e.Dropped)


def _check(interval: float, count: Optional[int], families: int, misses: int) -> int:
    """The interval in milliseconds, once every argument is good."""
    if interval < 0:
        raise ValueError("interval must be 0 or more seconds")
    if count is not None and count < 1:
        raise ValueError("count must be 1 or more")
    if not 0 < families <= Families.ALL:
        raise ValueError("families must be Families bits, at least one")
    if misses < 1:
        raise ValueError("misses must be 1 or more")
    return int(round(interval * 1000))


def _start(reader: "Reader", interval_ms: int, families: int, misses: int, callback: Any = None) -> int:
    """Starts the monitor of the reader's connection (callback: an EVENT_CALLBACK; None queues)."""
    port = reader.port
    if port is None:
        raise VorlexError(RESULT_NO_PORT, function="StartCardMonitor")
    thunk = callback if callback is not None else _native.EVENT_CALLBACK(0)  # a null pointer: queued
    result = _native.function("StartCardMonitor")(port, int(families), interval_ms, misses, thunk, None)
    if result != RESULT_OK:
        raise VorlexError(result, function="StartCardMonitor")
    return port


def scan(reader: "Reader", families: int = Families.ALL) -> List[Card]:
    """Every card in the field, family by family, each once (one poll round, ScanCards).

    Raises:
        VorlexError: a family's walk failed (its result), or the connection failed.
    """
    port = reader.port
    if port is None:
        raise VorlexError(RESULT_NO_PORT, function="ScanCards")
    found = (_native.CardEvent * _MAX_SCAN)()
    count = ctypes.c_int(0)
    result = _native.function("ScanCards")(port, int(families), found, _MAX_SCAN, ctypes.byref(count))
    if result != RESULT_OK:
        raise VorlexError(result, function="ScanCards")
    return [_card(found[i]) for i in range(min(count.value, _MAX_SCAN))]


def watch(reader: "Reader", interval: float = 0.5, count: Optional[int] = None,
          families: int = Families.ALL, misses: int = 2) -> Iterator[Event]:
    """Yields the events of a card monitor on the reader's connection, in order; the cards in the
    field at the start arrive first. Ends after `count` events (None: when the iteration stops, or
    on Ctrl-C); the monitor stops with it.

    Raises:
        ValueError: a negative interval, a count or misses below 1, no family.
        VorlexError: the monitor could not start (RESULT_MONITOR_RUNNING: the connection has one).
    """
    interval_ms = _check(interval, count, families, misses)
    return _watching(reader, interval_ms, count, families, misses)


def _watching(reader: "Reader", interval_ms: int, count: Optional[int], families: int,
              misses: int) -> Iterator[Event]:
    port = _start(reader, interval_ms, families, misses)
    wait = _native.function("WaitCardEvent")
    e = _native.CardEvent()
    events = 0
    try:
        while count is None or events < count:
            result = wait(port, ctypes.byref(e), _WAIT_MS)
            if result == RESULT_NO_EVENT:
                continue
            if result != RESULT_OK:
                return  # the connection was closed, and its monitor with it
            events += 1
            yield _event(e)
    finally:
        _native.function("StopCardMonitor")(port)


def watch_with(reader: "Reader", callback: Callable[[Event], Optional[bool]], interval: float = 0.5,
               count: Optional[int] = None, families: int = Families.ALL, misses: int = 2) -> None:
    """watch() with a callback, on the calling thread: called with each event; returning False
    ends the watch."""
    for event in watch(reader, interval, count, families, misses):
        if callback(event) is False:
            return


class Monitor:
    """A card monitor whose callback runs on the library's thread (Reader.monitor). stop() ends it
    (from the callback too); closing the Reader ends it as well. A context manager that stops it."""

    def __init__(self, reader: "Reader", callback: Callable[[Event], None], interval: float = 0.5,
                 families: int = Families.ALL, misses: int = 2) -> None:
        interval_ms = _check(interval, None, families, misses)

        def deliver(event: "ctypes._Pointer[_native.CardEvent]", _context: Optional[int]) -> None:
            callback(_event(event.contents))

        # Kept for as long as the library may call it.
        self._thunk = _native.EVENT_CALLBACK(deliver)
        self._port: Optional[int] = _start(reader, interval_ms, families, misses, self._thunk)
        _RUNNING[self._port] = self._thunk

    def stop(self) -> None:
        """Stops the monitor: after it no callback runs (from the callback: once that returns)."""
        if self._port is not None:
            _native.function("StopCardMonitor")(self._port)
            self._port = None

    def __enter__(self) -> "Monitor":
        return self

    def __exit__(self, *exc: object) -> None:
        self.stop()


# The callbacks the library may still call, by port index: a Monitor dropped without stop() must
# not take its callback away while the library's thread runs.
_RUNNING: Dict[int, object] = {}


async def events(reader: "Reader", interval: float = 0.5, families: int = Families.ALL,
                 misses: int = 2) -> AsyncIterator[Event]:
    """The events of a card monitor as an async iterator: each wait runs in the loop's default
    executor, so the event loop goes on meanwhile. The monitor stops when the iteration ends.

    Raises:
        ValueError, VorlexError: as watch().
    """
    interval_ms = _check(interval, None, families, misses)
    port = _start(reader, interval_ms, families, misses)
    wait = _native.function("WaitCardEvent")
    loop = asyncio.get_running_loop()

    def next_event() -> Tuple[int, Optional[Event]]:
        e = _native.CardEvent()
        result = wait(port, ctypes.byref(e), _WAIT_MS)
        return result, _event(e) if result == RESULT_OK else None

    try:
        while True:
            result, event = await loop.run_in_executor(None, next_event)
            if result == RESULT_NO_EVENT:
                continue
            if event is None:
                return  # the connection was closed, and its monitor with it
            yield event
    finally:
        _native.function("StopCardMonitor")(port)
