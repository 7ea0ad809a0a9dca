"""Opening, closing and the reader's own commands."""

import os
import unittest

import vorlex
from emulator import COM, EmulatorTestCase


class ReaderTest(EmulatorTestCase):
    def test_info_reports_the_emulated_reader_and_the_settings_change_it(self):
        reader = self.open_reader()
        # The emulator's defaults: firmware 1.2, type 0x76, all five protocols, 1 s scan time.
        self.assertEqual(reader.info(), vorlex.ReaderInfo(0x00, 0x0102, 0x76, 0x001F, 10))
        reader.set_scan_time(25)
        self.assertEqual(reader.info().scan_time, 25)
        reader.set_led(1, 2, 3)
        reader.set_beep(4, 5, 6)
        reader.rf_off()
        reader.rf_on()
        for mode in vorlex.Mode:
            reader.set_mode(mode)
        with self.assertRaises(ValueError):
            reader.set_scan_time(256)  # the library would send only its low 8 bits

    def test_tcp_connection(self):
        host, _, port = self.start_emulator(["--tcp", "0"], "VORLEX_TCP").partition(":")
        reader = self.keep(vorlex.Reader.open_tcp(host, int(port)))
        self.assertEqual(reader.port, int(port))
        self.assertEqual(reader.info().version, 0x0102)
        reader.close()
        with self.assertRaisesResult(vorlex.RESULT_NO_PORT):
            reader.info()
        # CloseNetPort freed the index: it opens again.
        self.assertEqual(self.keep(vorlex.Reader.open_tcp(host, int(port))).info().scan_time, 10)

    def test_failures_raise_the_library_result(self):
        os.environ["VORLEX_COM9"] = ""  # names no device
        self.addCleanup(os.environ.pop, "VORLEX_COM9", None)
        reader = self.open_reader()
        cases = [
            ("port already open", vorlex.RESULT_PORT_IN_USE, vorlex.PortError, lambda: vorlex.Reader.open_serial(COM)),
            ("no device", vorlex.RESULT_COMM_ERROR, vorlex.CommunicationError, lambda: vorlex.Reader.open_serial(9)),
            ("TCP port outside 1024-65535", vorlex.RESULT_NO_PORT, vorlex.PortError,
             lambda: vorlex.Reader.open_tcp("127.0.0.1", 80)),
        ]
        for what, code, kind, call in cases:
            with self.subTest(what), self.assertRaisesResult(code, kind=kind):
                call()
        for com, kind in ((0, ValueError), (256, ValueError), ("1", TypeError)):
            with self.subTest(com=com), self.assertRaisesRegex(kind, "com must be"):
                vorlex.Reader.open_serial(com)
        # The failed opens left the first connection as it was.
        self.assertEqual(reader.info().address, 0x00)

        reader.close()
        self.assertTrue(reader.closed)
        with self.assertRaisesResult(vorlex.RESULT_NO_PORT, kind=vorlex.PortError) as caught:
            reader.info()
        self.assertEqual(caught.exception.function, "GetReaderInformation")
        reader.close()  # a second close does nothing

        # The index is free again.
        with self.open_reader() as again:
            self.assertEqual(again.info().scan_time, 10)


if __name__ == "__main__":
    unittest.main()
