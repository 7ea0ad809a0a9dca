"""Reader.watch: cards the test puts into the emulator's field and takes out again, at run time."""

import asyncio
import os
import select
import subprocess
import threading
import unittest

import vorlex
from emulator import EmulatorTestCase
from vorlex.watch import Card, Event, Families, scan

COM = 3


class WatchTest(unittest.TestCase):
    def setUp(self):
        deck = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testdata", "one_tag_deck.json")
        self.sim = subprocess.Popen([os.environ["VORLEX_SIM"], "--com", str(COM), "--deck", deck, "--control"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self._stop)
        ready, _, _ = select.select([self.sim.stdout], [], [], 10)
        name, _, device = (self.sim.stdout.readline().strip() if ready else "").partition("=")
        self.assertEqual(name, "VORLEX_COM%d" % COM)
        os.environ[name] = device
        self.reader = vorlex.Reader.open_serial(COM)
        self.addCleanup(self.reader.close)

    def _stop(self):
        self.sim.stdin.close()
        self.sim.terminate()
        self.sim.wait(timeout=5)
        self.sim.stdout.close()

    def control(self, line):
        self.sim.stdin.write(line + "\n")
        self.sim.stdin.flush()
        self.assertTrue(self.sim.stdout.readline().startswith("ok"))

    def test_arrivals_and_departures_in_order(self):
        tag = Card("ISO15693", bytes.fromhex("01 02 03 04 05 06 07 E0"))
        ultralight = Card("ISO14443A", bytes.fromhex("04 11 22 33 44 55 66"))
        events = []
        steps = iter([
            lambda: self.control('add {"kind": "mifare_ultralight", "uid": "04 11 22 33 44 55 66"}'),
            lambda: self.control("remove 04 11 22 33 44 55 66"),
            lambda: self.control("remove 01 02 03 04 05 06 07 E0"),
            lambda: None,
        ])
        for event in self.reader.watch(interval=0, count=4):
            events.append(event)
            next(steps)()
        self.assertEqual(events, [Event("arrived", tag), Event("arrived", ultralight), Event("left", ultralight),
                                  Event("left", tag)])
        self.assertEqual(str(events[0].card), "ISO15693 E0 07 06 05 04 03 02 01 DSFID 00")
        self.assertEqual(str(events[1].card), "ISO14443A 04 11 22 33 44 55 66 SAK 00")

    def test_the_callback_form_runs_on_the_librarys_thread_and_stops_itself(self):
        seen = []
        stopped = threading.Event()

        def on_event(event):
            seen.append((event, threading.current_thread() is threading.main_thread()))
            self.reader.info()  # a command from inside the callback
            monitor.stop()
            stopped.set()

        monitor = self.reader.monitor(on_event, interval=0, families=Families.ISO15693)
        self.assertTrue(stopped.wait(10))
        monitor.stop()
        self.assertEqual(seen, [(Event("arrived", Card("ISO15693", bytes.fromhex("01 02 03 04 05 06 07 E0"))),
                                 False)])
        self.assertEqual(seen[0][0].sequence, 1)

    def test_the_asyncio_form(self):
        async def first_two():
            got = []
            async for event in self.reader.events(interval=0, families=Families.ISO15693 | Families.ISO14443A,
                                                  misses=1):
                got.append(event)
                if len(got) == 1:
                    self.control('add {"kind": "mifare_ultralight", "uid": "04 11 22 33 44 55 66"}')
                else:
                    break
            return got

        got = asyncio.run(first_two())
        self.assertEqual([(e.kind, e.card.family) for e in got], [("arrived", "ISO15693"), ("arrived", "ISO14443A")])
        self.assertEqual([e.sequence for e in got], [1, 2])

    def test_a_reader_lost_and_back(self):
        kinds = []
        for event in self.reader.watch(interval=0.01, families=Families.ISO15693, misses=1):
            kinds.append(event.kind)
            if event.kind == "arrived" and len(kinds) == 1:
                self.control("vanish")
            elif event.kind == "reader_lost":
                self.assertEqual(event.result, vorlex.RESULT_COMM_ERROR)
                self.control("back")
            elif event.kind == "arrived":
                break
        self.assertEqual(kinds, ["arrived", "reader_lost", "left", "reader_back", "arrived"])
        self.assertEqual(self.reader.info().reader_type, 0x76)

    def test_callback_ends_the_watch(self):
        seen = []
        vorlex.watch.watch_with(self.reader, lambda e: seen.append(e) or False, interval=0)
        self.assertEqual([e.kind for e in seen], ["arrived"])
        with self.assertRaises(ValueError):
            next(self.reader.watch(count=0))


class ScanTest(EmulatorTestCase):
    def test_every_card_of_the_default_deck(self):
        reader = self.open_reader()
        cards = scan(reader)
        self.assertCountEqual([(c.family, c.uid_text) for c in cards], [
            ("ISO15693", "E0 04 01 00 67 45 23 01"), ("ISO15693", "E0 07 10 00 D4 C3 B2 A1"),
            ("ISO14443A", "5A 3C 91 E2"), ("ISO14443A", "04 A2 19 3B 6C 58 80"),
            ("ISO14443A", "04 15 9E 2A 7C 31 80"), ("ISO14443A", "3B 6E 12 A7"),
            ("ISO14443A", "04 5D 21 8A 3C 29 80"), ("ISO14443B", "B1 4C 0E 21"),
            ("SRI", "5C 3A 91 0E 47 1B 02 D0"), ("SRI", "A2 19 64 30 8B 07 02 D0"),
            ("ICODE UID", "E0 04 00 00 11 22 33 44"), ("ISO18000-3", "30 08 33 B2 DD D9 01 40 00 00 00 01"),
            ("ISO18000-3", "30 08 33 B2 DD D9 01 40 00 00 00 02")])
        self.assertIn("ISO14443A 5A 3C 91 E2 SAK 08", [str(c) for c in cards])
        self.assertEqual([c.family for c in reader.scan(Families.SRI)], ["SRI", "SRI"])


if __name__ == "__main__":
    unittest.main()
