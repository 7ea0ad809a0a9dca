"""Cards arriving in the field and leaving it: one scan over the card families (ISO15693 tags,
ISO14443A cards, ISO14443B and SRI512/SRI4K cards, ICODE UID tags), repeated, and an event for each
change.

    with vorlex.Reader.open_serial(1) as reader:
        for event in reader.watch(interval=0.5):
            print(event.kind, event.card)          # arrived ISO15693 E0 07 10 00 D4 C3 B2 A1

A card has left once it has not answered two scans in a row.
"""

from __future__ import annotations

import time
from dataclasses import dataclass, field
from typing import Callable, Dict, Iterator, List, Optional, Protocol, Sequence, Tuple

from .errors import VorlexError

_ISO14443A, _ISO15693, _ISO14443B, _ICODE_UID = 0x05, 0x06, 0x09, 0x0A  # the reader's mode bytes
_NO_TAG = 0x0E              # reader status: no tag answered
_TYPE_A_ERROR, _SRI_ERROR, _TYPE_B_ERROR = 0x10, 0x11, 0x1B
_NO_CARD, _COLLISION = 0x01, 0x02  # card error codes
_MAX_CARDS, _SRI_ROUNDS, _SRI_QUIET_ROUNDS = 32, 12, 3


@dataclass(frozen=True)
class Card:
    """A card in the field: its family ("ISO15693", "ISO14443A", "ISO14443B", "SRI", "ICODE UID"),
    its UID as the reader hands it out (an ISO15693 UID least significant byte first; the PUPI of
    an ISO14443B card; the first 8 bytes of an ICODE UID record) and what tells its kind (DSFID;
    SAK; AFI; chip ID)."""

    family: str
    uid: bytes
    details: Tuple[Tuple[str, int], ...] = field(default=(), compare=False)

    @property
    def uid_text(self) -> str:
        """The UID as people read it: most significant byte first for ISO15693 ("E0 ...")."""
        shown = bytes(reversed(self.uid)) if self.family == "ISO15693" else self.uid
        return shown.hex(" ").upper()

    def __str__(self) -> str:
        return " ".join([self.family, self.uid_text] + ["%s %02X" % d for d in self.details])


@dataclass(frozen=True)
class Event:
    """kind "arrived" or "left", and the card."""

    kind: str
    card: Card


class _Tag(Protocol):
    @property
    def dsfid(self) -> int: ...
    @property
    def uid(self) -> bytes: ...


class _TypeACard(Protocol):
    @property
    def uid(self) -> bytes: ...
    @property
    def sak(self) -> int: ...


class _Iso15693(Protocol):
    def inventory(self, afi: Optional[int] = ...) -> Sequence[_Tag]: ...


class _Iso14443A(Protocol):
    def activate(self, wake: bool = ...) -> _TypeACard: ...
    def halt(self) -> None: ...


class _TypeBCard(Protocol):
    @property
    def pupi(self) -> bytes: ...
    @property
    def app_data(self) -> bytes: ...


class _Iso14443B(Protocol):
    def anticollision(self, afi: int = ..., slots: int = ..., wake: bool = ...) -> _TypeBCard: ...
    def halt(self, pupi: bytes) -> None: ...


class _IcodeUid(Protocol):
    def inventory(self) -> List[bytes]: ...


class _Sri(Protocol):
    def anticollision(self) -> List[int]: ...
    def select(self, chip_id: int) -> int: ...
    def uid(self) -> bytes: ...


class _Reader(Protocol):
    @property
    def iso15693(self) -> _Iso15693: ...
    @property
    def iso14443a(self) -> _Iso14443A: ...
    @property
    def iso14443b(self) -> _Iso14443B: ...
    @property
    def sri(self) -> _Sri: ...
    @property
    def icode_uid(self) -> _IcodeUid: ...
    def set_mode(self, mode: int) -> None: ...


def scan(reader: _Reader) -> List[Card]:
    """Every card in the field, family by family; each mode switch wakes the cards again.

    Raises:
        VorlexError: a failure other than an empty field.
    """
    cards: List[Card] = []
    reader.set_mode(_ISO15693)
    try:
        for tag in reader.iso15693.inventory():
            cards.append(Card("ISO15693", bytes(tag.uid), (("DSFID", tag.dsfid),)))
    except VorlexError as e:
        if e.code != _NO_TAG:
            raise
    reader.set_mode(_ISO14443A)
    a = reader.iso14443a
    wake = True
    for _ in range(_MAX_CARDS):
        try:
            card = a.activate(wake=wake)
        except VorlexError as e:
            if (e.code, e.error_code) == (_TYPE_A_ERROR, _NO_CARD):
                break
            raise
        wake = False
        cards.append(Card("ISO14443A", bytes(card.uid), (("SAK", card.sak),)))
        a.halt()
    reader.set_mode(_ISO14443B)
    for _ in range(_MAX_CARDS):
        try:
            b = reader.iso14443b.anticollision()
        except VorlexError as e:
            if (e.code, e.error_code) == (_TYPE_B_ERROR, _COLLISION):
                continue  # the cards draw new slots next time
            if (e.code, e.error_code) == (_TYPE_B_ERROR, _NO_CARD):
                break
            raise
        cards.append(Card("ISO14443B", bytes(b.pupi), (("AFI", b.app_data[0]),)))
        reader.iso14443b.halt(b.pupi)  # so that the next card answers
    seen: Dict[bytes, int] = {}
    quiet = 0
    for _ in range(_SRI_ROUNDS):
        before = len(seen)
        chips = reader.sri.anticollision()
        for chip in chips:
            try:
                reader.sri.select(chip)
                seen.setdefault(bytes(reader.sri.uid()), chip)
            except VorlexError as e:
                if e.code != _SRI_ERROR:
                    raise  # a card that shared the chip ID answers in the next round
        # Cards that shared a slot answer in none, so an empty round proves nothing: only several
        # rounds in a row that bring no new card end the search.
        quiet = quiet + 1 if len(seen) == before else 0
        if quiet == _SRI_QUIET_ROUNDS:
            break
    cards.extend(Card("SRI", uid, (("chip ID", chip),)) for uid, chip in seen.items())
    reader.set_mode(_ICODE_UID)
    try:
        cards.extend(Card("ICODE UID", bytes(record[:8])) for record in reader.icode_uid.inventory())
    except VorlexError as e:
        if e.code != _NO_TAG:
            raise
    return cards


def watch(reader: _Reader, interval: float = 0.5, count: Optional[int] = None) -> Iterator[Event]:
    """Scans every `interval` seconds and yields an Event for each card that arrives and each
    that leaves (silent two scans in a row); the cards in the field at the start arrive first.
    Ends after `count` events (None: never; stop iterating, or Ctrl-C, to end it).

    Raises:
        VorlexError: as scan().
        ValueError: a negative interval or a count below 1.
    """
    if interval < 0:
        raise ValueError("interval must be 0 or more seconds")
    if count is not None and count < 1:
        raise ValueError("count must be 1 or more")
    present: Dict[Tuple[str, bytes], Tuple[Card, int]] = {}
    events = 0
    while True:
        found = {(c.family, c.uid): c for c in scan(reader)}
        changes: List[Event] = [Event("arrived", c) for k, c in found.items() if k not in present]
        for key, (card, missed) in list(present.items()):
            if key in found:
                present[key] = (card, 0)
            elif missed + 1 >= 2:
                del present[key]
                changes.append(Event("left", card))
            else:
                present[key] = (card, missed + 1)
        for event in changes:
            if event.kind == "arrived":
                present[(event.card.family, event.card.uid)] = (event.card, 0)
            yield event
            events += 1
            if count is not None and events >= count:
                return
        time.sleep(interval)


def watch_with(reader: _Reader, callback: Callable[[Event], Optional[bool]], interval: float = 0.5,
               count: Optional[int] = None) -> None:
    """watch() with a callback: called with each event; returning False ends the watch."""
    for event in watch(reader, interval, count):
        if callback(event) is False:
            return
