"""Runs vorlex-sim (the path in VORLEX_SIM) for each test and points VORLEX_COM1 at it."""

import json
import os
import select
import subprocess
import tempfile
import unittest

import vorlex

COM = 1
_START_SECONDS = 10


class EmulatorTestCase(unittest.TestCase):
    """Each test gets a fresh emulator on a pseudo-terminal, mapped to VORLEX_COM1.

    DECK: None for the emulator's default deck (one card of each kind), else a deck as a dict.
    """

    DECK = None

    def setUp(self):
        self._readers, self._emulators = [], []
        args = ["--com", str(COM)]
        if self.DECK is not None:
            deck = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
            with deck:
                json.dump(self.DECK, deck)
            self.addCleanup(os.unlink, deck.name)
            args += ["--deck", deck.name]
        os.environ["VORLEX_COM%d" % COM] = self.start_emulator(args, "VORLEX_COM%d" % COM)

    def tearDown(self):
        for reader in self._readers:
            reader.close()
        for sim in self._emulators:
            _stop(sim)
        os.environ.pop("VORLEX_COM%d" % COM, None)

    def start_emulator(self, args, variable):
        """Starts vorlex-sim with `args`; it is stopped in tearDown.

        Returns:
            The value of `variable` in the first line it prints (VORLEX_COM1=/dev/pts/3).
        """
        path = os.environ.get("VORLEX_SIM")
        if not path:
            self.fail("set VORLEX_SIM to the vorlex-sim executable (and VORLEX_LIBRARY to libvorlex.so)")
        sim = subprocess.Popen([path] + args, stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([sim.stdout], [], [], _START_SECONDS)
        line = sim.stdout.readline().strip() if ready else ""
        name, _, value = line.partition("=")
        if name != variable or not value:
            _stop(sim)
            self.fail("vorlex-sim did not print %s: %r" % (variable, line))
        self._emulators.append(sim)
        return value

    def keep(self, reader):
        """Has tearDown close `reader` before it stops the emulators; returns it."""
        self._readers.append(reader)
        return reader

    def open_reader(self):
        """Opens the emulated reader on VORLEX_COM1; tearDown closes it."""
        return self.keep(vorlex.Reader.open_serial(COM))

    def assertRaisesResult(self, code, error_code=None, kind=None):
        """assertRaises(VorlexError) that also checks its code (and error_code, and the exception's
        class, when given)."""
        return _ResultCheck(self, code, error_code, kind)


def _stop(sim):
    sim.terminate()
    try:
        sim.wait(timeout=5)
    except subprocess.TimeoutExpired:
        sim.kill()
        sim.wait()
    sim.stdout.close()


class _ResultCheck:
    def __init__(self, test, code, error_code, kind):
        self._test, self._code, self._error_code, self._kind = test, code, error_code, kind
        self._context = test.assertRaises(vorlex.VorlexError)

    def __enter__(self):
        return self._context.__enter__()

    def __exit__(self, *exc):
        handled = self._context.__exit__(*exc)
        error = self._context.exception
        self._test.assertEqual((error.code, error.name), (self._code, vorlex.result_name(self._code)),
                               str(error))
        if self._error_code is not None:
            self._test.assertEqual(error.error_code, self._error_code, str(error))
        if self._kind is not None:
            self._test.assertIs(type(error), self._kind, str(error))
        return handled
