"""vorlexd end to end: a real mosquitto, emulated readers, the service as a process."""

import json
import os
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import unittest
import urllib.request

from fixtures import (VORLEXD, Broker, Client, Reader, Service, distinct_in_order, free_port, sequence, wait_for)

EMPTY = {"cards": []}
# One card of each family, as --control adds it, the UID that removes it and the UID its events show.
EVERY_FAMILY = [
    ({"kind": "iso15693", "uid": "11 22 33 44 55 66 04 E0"}, "112233445566 04E0", "E0 04 66 55 44 33 22 11", "ISO15693"),
    ({"kind": "mifare_classic_1k", "uid": "12 34 56 78"}, "12345678", "12 34 56 78", "ISO14443A"),
    ({"kind": "iso14443b", "pupi": "B2 4C 0E 22"}, "B24C0E22", "B2 4C 0E 22", "ISO14443B"),
    ({"kind": "sri512", "uid": "5C 3A 91 0E 47 1B 02 D1"}, "5C3A910E471B02D1", "5C 3A 91 0E 47 1B 02 D1", "SRI"),
    ({"kind": "icode_uid", "record": "E0 04 00 00 55 66 77 88" + " 00" * 11, "destroy_code": "12 34 56"},
     "E004000055667788", "E0 04 00 00 55 66 77 88", "ICODE UID"),
    ({"kind": "iso18000_3m3", "epc": "30 08 33 B2 DD D9 01 40 00 00 00 09"}, "300833B2DDD9014000000009",
     "30 08 33 B2 DD D9 01 40 00 00 00 09", "ISO18000-3"),
]


def inserted_events(directory):
    """How many events the store ever took (its AUTOINCREMENT counter)."""
    db = sqlite3.connect(os.path.join(directory, "events.db"))
    try:
        row = db.execute("SELECT seq FROM sqlite_sequence WHERE name = 'events'").fetchone()
        return row[0] if row else 0
    finally:
        db.close()


def stored_events(directory):
    db = sqlite3.connect(os.path.join(directory, "events.db"))
    try:
        return db.execute("SELECT COUNT(*) FROM events").fetchone()[0]
    finally:
        db.close()


class Site(unittest.TestCase):
    """A broker, readers and the service, made per test and stopped after it."""

    readers = {"r1": EMPTY}
    persistent_client = False
    store_extra = ""
    http = ""

    def setUp(self):
        # Each piece is stopped even when a later one fails to start (cleanups run in reverse).
        self.dir = tempfile.mkdtemp(prefix="vorlexd-test-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.broker = Broker(self.dir)
        self.addCleanup(self.broker.stop)
        self.sims = {}
        for name, deck in self.readers.items():
            self.sims[name] = Reader(deck)
            self.addCleanup(self.sims[name].stop)
        self.client = Client(self.broker.port, persistent=self.persistent_client)
        self.addCleanup(self.client.close)
        self.service = Service(self.dir, self.broker.port, {n: s.address for n, s in self.sims.items()},
                               keys=self.make_keys(), extra=self.store_extra,
                               http=self.http)
        self.service.start()
        self.addCleanup(self.service.stop)
        for name in self.sims:
            wait_for(lambda: any(p["state"] == "online" for p, _ in self.client.statuses(name)), name + " online")

    def make_keys(self):
        return None

    def tearDown(self):
        self.assertEqual(self.client.problems, [], "messages that fail their schema")

    def wait_events(self, reader, n, what="events"):
        return wait_for(lambda: len(distinct_in_order(self.client.events(reader))) >= n and
                        distinct_in_order(self.client.events(reader)), "%d %s of %s" % (n, what, reader))


class Events(Site):
    readers = {"r1": EMPTY, "r2": EMPTY}

    def test_every_family_arrives_and_leaves_in_order_per_reader(self):
        for entry, _, _, _ in EVERY_FAMILY:
            self.sims["r1"].control("add " + json.dumps(entry))
        self.sims["r2"].control("add " + json.dumps(EVERY_FAMILY[0][0]))
        arrived = self.wait_events("r1", len(EVERY_FAMILY), "arrivals")
        self.assertEqual(sorted((e["card"]["family"], e["card"]["uid"]) for e in arrived),
                         sorted((family, uid) for _, _, uid, family in EVERY_FAMILY))
        # The ISO15693 UID is shown most significant byte first, its wire order beside it.
        self.assertEqual([e["card"]["uid_wire"] for e in arrived if e["card"]["family"] == "ISO15693"],
                         [EVERY_FAMILY[0][0]["uid"]])
        for _, remove, _, _ in EVERY_FAMILY:
            self.sims["r1"].control("remove " + remove.replace(" ", ""))
        events = self.wait_events("r1", 2 * len(EVERY_FAMILY))
        self.assertEqual([e["event"] for e in events], ["arrived"] * 6 + ["left"] * 6)
        # A departure names the card as its arrival did.
        self.assertEqual(sorted(json.dumps(e["card"]) for e in events[:6]), sorted(json.dumps(e["card"]) for e in events[6:]))
        epoch = sequence(events[0])[0]
        self.assertEqual([sequence(e) for e in events], [(epoch, n) for n in range(1, 13)])
        self.assertTrue(all(e["id"].startswith("r1/") for e in events))
        r2 = self.wait_events("r2", 1)
        self.assertEqual(r2[0]["id"], "r2/%d/1" % epoch)

    def test_service_and_status_are_retained_and_a_clean_stop_says_so(self):
        late = Client(self.broker.port)  # comes after they were published: the retained ones reach it
        try:
            wait_for(lambda: any(t.endswith("/service") and r for t, _, r in late.messages), "the retained service")
            service = [p for t, p, _ in late.messages if t.endswith("/service")][0]
            self.assertEqual((service["state"], service["readers"]), ("online", 2))
            status = wait_for(lambda: late.statuses("r1"), "the retained status")[0][0]
            self.assertEqual(status["state"], "online")
            self.assertEqual(status["connection"], "tcp:" + self.sims["r1"].address)
            self.assertEqual(status["info"]["protocols"], 0x1F)
        finally:
            late.close()
        self.assertEqual(self.service.stop(), 0)
        wait_for(lambda: [p for p, _ in self.client.statuses("r1")][-1]["state"] == "stopped", "stopped")
        wait_for(lambda: [p for t, p, _ in self.client.messages if t.endswith("/service")][-1] == {"state": "offline"},
                 "offline")

    def test_a_killed_service_leaves_its_last_will(self):
        self.service.kill()
        wait_for(lambda: [p for t, p, _ in self.client.messages if t.endswith("/service")][-1] == {"state": "offline"},
                 "the last will", timeout=30)


class Http(Site):
    http = "127.0.0.1:%d" % free_port()

    # Straight to the service: no proxy the environment may name.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def get(self, path):
        with self.opener.open("http://%s%s" % (self.http, path), timeout=10) as r:
            return r.headers.get("Content-Type"), r.read().decode()

    def test_metrics_status_page_and_live_events(self):
        kind, text = self.get("/metrics")
        self.assertTrue(kind.startswith("text/plain"))
        for line in ("vorlexd_readers_online 1", "vorlexd_events_stored 0", 'vorlexd_command_seconds_bucket{le="+Inf"} 0'):
            self.assertIn(line + "\n", text)
        status = json.loads(self.get("/status")[1])
        self.assertEqual((status["site"], status["readers"]["r1"]["state"]), ("t", "online"))
        kind, page = self.get("/")
        self.assertTrue(kind.startswith("text/html"))
        self.assertNotRegex(page, r"(src|href)=|https?://")  # one file: no external resource
        stream = self.opener.open("http://%s/events" % self.http, timeout=10)
        try:
            self.sims["r1"].control("add " + json.dumps(EVERY_FAMILY[1][0]))
            lines = []
            while not any(line.startswith("data:") and "12 34 56 78" in line for line in lines):
                lines.append(stream.readline().decode().strip())
            self.assertIn("event: card", lines)
        finally:
            stream.close()
        self.assertTrue(self.client.request("r1", {"command": "info"})["ok"])
        self.assertIn('vorlexd_command_seconds_count 1\n', self.get("/metrics")[1])


class Reload(Site):
    readers = {"r1": EMPTY, "r2": EMPTY}

    def test_sighup_adds_removes_and_restarts_readers_and_leaves_the_others(self):
        extra = Reader(EMPTY)
        with open(self.service.config) as f:
            base = f.read().split("[[reader]]")[0]

        def configure(*readers):  # (name, address, interval_ms)
            with open(self.service.config, "w") as f:
                f.write(base + "".join('[[reader]]\nname = "%s"\ntcp = "%s"\ninterval_ms = %d\nmisses = 1\n' % r
                                       for r in readers))
            self.service.process.send_signal(signal.SIGHUP)
        try:
            self.sims["r1"].control("add " + json.dumps(EVERY_FAMILY[1][0]))
            self.wait_events("r1", 1)
            before = {name: len(self.client.statuses(name)) for name in ("r1", "r2")}
            # r1 as it was, r2 changed, r3 new.
            configure(("r1", self.sims["r1"].address, 50), ("r2", self.sims["r2"].address, 60), ("r3", extra.address, 50))
            wait_for(lambda: any(p["state"] == "online" for p, _ in self.client.statuses("r3")), "r3 online")
            wait_for(lambda: [p["state"] for p, _ in self.client.statuses("r2")][before["r2"]:] == ["stopped", "online"],
                     "r2 restarted")
            self.assertEqual(len(self.client.statuses("r1")), before["r1"])  # untouched: no new status
            self.sims["r1"].control("remove 12345678")
            self.assertEqual(self.wait_events("r1", 2)[1]["event"], "left")  # its monitor went on
            # r1 removed: it stops, and a command to it is for no reader.
            configure(("r2", self.sims["r2"].address, 60), ("r3", extra.address, 50))
            wait_for(lambda: self.client.statuses("r1")[-1][0]["state"] == "stopped", "r1 stopped")
            self.assertEqual(self.client.request("r1", {"command": "info"})["error"], "unknown-reader")
            # A wrong file changes nothing.
            with open(self.service.config, "w") as f:
                f.write("site = \n")
            self.service.process.send_signal(signal.SIGHUP)
            self.assertTrue(self.client.request("r3", {"command": "info"})["ok"])
            self.assertIsNone(self.service.process.poll())
        finally:
            extra.stop()


BROWSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser")


@unittest.skipUnless(os.path.exists("/usr/bin/chromium") and shutil.which("node"), "Debian's chromium and node")
class StatusPageInChromium(Site):
    http = "127.0.0.1:%d" % free_port()

    def test_the_page_shows_a_card_arrive_and_the_reader_go_lost(self):
        if not os.path.isdir(os.path.join(BROWSER, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=BROWSER, check=True, capture_output=True,
                           timeout=120)
        page = subprocess.Popen(["node", os.path.join(BROWSER, "status_page.js"), "http://%s/" % self.http,
                                 "12 34 56 78"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(page.kill)
        self.assertEqual(page.stdout.readline().strip(), "ready", page.stderr.read() if page.poll() else "")
        self.sims["r1"].control("add " + json.dumps(EVERY_FAMILY[1][0]))
        self.wait_events("r1", 1)
        self.sims["r1"].control("vanish")
        out, err = page.communicate(timeout=60)
        self.assertEqual((page.returncode, out.strip()), (0, "seen"), err)


class ReaderLostAndBack(Site):
    def test_status_goes_lost_then_online_and_commands_fail_at_once_meanwhile(self):
        self.sims["r1"].control("vanish")
        wait_for(lambda: self.client.statuses("r1")[-1][0]["state"] == "lost", "lost")
        reply = self.client.request("r1", {"command": "info"})
        self.assertEqual((reply["ok"], reply["error"], reply["status"]), (False, "reader-lost", "lost"))
        late = Client(self.broker.port)  # the retained status says lost
        try:
            self.assertEqual(wait_for(lambda: late.statuses("r1"), "retained")[0], (self.client.statuses("r1")[-1][0], True))
        finally:
            late.close()
        self.sims["r1"].control("back")
        wait_for(lambda: self.client.statuses("r1")[-1][0]["state"] == "online", "online again")
        self.assertEqual(self.client.request("r1", {"command": "info"})["ok"], True)


class BrokerAway(Site):
    persistent_client = True

    def test_events_while_the_broker_is_away_all_come_in_order(self):
        uids = ["11 22 33 44 55 66 %02X E0" % i for i in range(1, 7)]
        self.sims["r1"].control("add " + json.dumps({"kind": "iso15693", "uid": uids[0]}))
        self.wait_events("r1", 1)
        self.broker.stop()
        stored = 0
        for uid in uids[1:]:  # cards come and go while the broker is away
            self.sims["r1"].control("add " + json.dumps({"kind": "iso15693", "uid": uid}))
            stored += 1
            wait_for(lambda: self._stored() == stored, "the arrival stored")
        for uid in uids[:4]:
            self.sims["r1"].control("remove " + uid.replace(" ", ""))
            stored += 1
            wait_for(lambda: self._stored() == stored, "the departure stored")
        self.broker.start()
        events = self.wait_events("r1", 10)
        epoch = sequence(events[0])[0]
        self.assertEqual([sequence(e) for e in events], [(epoch, n) for n in range(1, 11)])
        self.assertEqual([e["event"] for e in events], ["arrived"] * 6 + ["left"] * 4)
        wait_for(lambda: self._stored() == 0, "the store emptied by the acknowledgements")

    def _stored(self):
        return stored_events(self.dir)


class StoreBound(Site):
    persistent_client = True
    store_extra = "max_bytes = 4096"  # some 20 events

    def test_past_the_bound_the_oldest_go_and_an_overflow_event_counts_them(self):
        self.broker.stop()
        uids = ["11 22 33 44 55 88 %02X E0" % i for i in range(1, 21)]
        for n, uid in enumerate(uids, 1):
            self.sims["r1"].control("add " + json.dumps({"kind": "iso15693", "uid": uid}))
            wait_for(lambda: inserted_events(self.dir) >= n, "the arrival stored")
        for n, uid in enumerate(uids, 21):
            self.sims["r1"].control("remove " + uid.replace(" ", ""))
            wait_for(lambda: inserted_events(self.dir) >= n, "the departure stored")
        self.broker.start()
        wait_for(lambda: stored_events(self.dir) == 0, "the store emptied")

        def accounted():  # card events received plus those the overflow events count
            events = distinct_in_order(self.client.events("r1"))
            return sum(e.get("dropped", 1) for e in events) == 40 and events
        events = wait_for(accounted, "every event received or counted")
        self.assertEqual(events[0]["event"], "overflow")  # in the place of the events it stands for
        self.assertGreater(events[0]["dropped"], 0)
        cards = [e for e in events if e["event"] != "overflow"]
        numbers = [sequence(e)[1] for e in cards]
        self.assertEqual(numbers, sorted(numbers))
        self.assertEqual(cards[-1]["event"], "left")  # the newest are kept
        self.assertEqual(cards[-1]["card"]["uid_wire"], uids[-1])


class KilledMidStream(Site):
    persistent_client = True

    def test_after_kill_9_and_a_restart_every_stored_event_comes_with_its_id(self):
        uids = ["11 22 33 44 55 77 %02X E0" % i for i in range(1, 21)]
        self.broker.stop()  # so that events are surely stored and not acknowledged at the kill
        for n, uid in enumerate(uids[:10], 1):
            self.sims["r1"].control("add " + json.dumps({"kind": "iso15693", "uid": uid}))
            wait_for(lambda: stored_events(self.dir) == n, "the arrival stored")
        self.service.kill()
        db = sqlite3.connect(os.path.join(self.dir, "events.db"))
        stored = [json.loads(p)["id"] for (p,) in db.execute("SELECT payload FROM events ORDER BY seq")]
        db.close()
        self.assertEqual(len(stored), 10)
        self.broker.start()
        self.service.start()
        for uid in uids[10:]:
            self.sims["r1"].control("add " + json.dumps({"kind": "iso15693", "uid": uid}))
        events = wait_for(lambda: len({e["id"] for e in self.client.events("r1")} - set(stored)) >= 20 and
                          self.client.events("r1"), "the events of both runs")
        ids = [e["id"] for e in distinct_in_order(events)]
        self.assertEqual(ids[:len(stored)], stored)  # the first run's, as they were stored
        first, second = sequence(events[0])[0], sequence(events[len(stored)])[0]
        self.assertGreater(second, first)  # the restart's events have ids no earlier one had
        self.assertEqual([sequence(e) for e in distinct_in_order(events)][len(stored):],
                         [(second, n) for n in range(1, 21)])  # the 10 still there again, and 10 new


KEY_A = "A0 A1 A2 A3 A4 A5"  # sector 1 of the emulator's default 1K card


class Commands(Site):
    readers = {"r1": None}  # the default deck: a card of each kind

    def make_keys(self):
        keys = {}
        for name, hex_key in (("sector1", KEY_A), ("wrong", "FF FF FF FF FF FF"), ("desfire-picc", "A3 5C 19 E7 4B 82 D6 0F 6E 21 F4 9A C7 38 5D B0")):
            path = os.path.join(self.dir, name + ".key")
            with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
                f.write(hex_key + "\n")
            keys[name] = path
        return keys

    def test_each_command_and_its_reply(self):
        r = self.client.request
        info = r("r1", {"command": "info"})
        self.assertEqual((info["ok"], info["info"]["reader_type"]), (True, 0x76))
        cards = r("r1", {"command": "scan"})["cards"]
        self.assertIn({"family": "ISO14443A", "uid": "5A 3C 91 E2"},
                      [{"family": c["family"], "uid": c["uid"]} for c in cards])
        tag = "E0 04 01 00 67 45 23 01"
        self.assertEqual(r("r1", {"command": "read-block", "uid": tag, "block": 0})["data"], "56 4F 52 4C")  # "VORL"
        self.assertTrue(r("r1", {"command": "write-block", "uid": tag, "block": 5, "data": "01 02 03 04"})["ok"])
        self.assertEqual(r("r1", {"command": "read-block", "uid": tag, "block": 5})["data"], "01 02 03 04")
        read = r("r1", {"command": "mifare-read", "uid": "5A 3C 91 E2", "block": 4, "key": "sector1"})
        self.assertEqual(bytes.fromhex(read["data"])[:14], b"vorlex demo 1K")
        data = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"
        self.assertTrue(r("r1", {"command": "mifare-write", "uid": "5A 3C 91 E2", "block": 6, "key": "sector1",
                                 "data": data})["ok"])
        self.assertEqual(r("r1", {"command": "mifare-read", "uid": "5A 3C 91 E2", "block": 6, "key": "sector1"})["data"],
                         data)
        refused = r("r1", {"command": "mifare-read", "uid": "5A 3C 91 E2", "block": 4, "key": "wrong"})
        self.assertEqual((refused["ok"], refused["error"]), (False, "card-error"))
        self.assertNotIn("FF FF", json.dumps(refused))  # a key is never in a reply
        ndef_tag = "E0 07 10 00 D4 C3 B2 A1"  # 8-byte blocks, formatted as a Type 5 tag
        self.assertEqual(r("r1", {"command": "ndef-read", "uid": ndef_tag})["records"],
                         [{"text": "vorlex Type 5", "lang": "en"}])
        records = [{"uri": "https://vorlex.example/d"}, {"text": "zwei", "lang": "de"}]
        self.assertTrue(r("r1", {"command": "ndef-write", "uid": ndef_tag, "records": records})["ok"])
        self.assertEqual(r("r1", {"command": "ndef-read", "uid": ndef_tag})["records"], records)
        self.assertEqual(r("r1", {"command": "ndef-read", "uid": tag})["error"], "card-error")  # not formatted
        for command in ("led", "beep"):
            self.assertTrue(r("r1", {"command": command, "pattern": [1, 2, 3]})["ok"])

    def test_bad_commands_each_get_an_error_and_the_service_goes_on(self):
        cases = [  # (reader, payload, error)
            ("r1", b"{not json", "bad-request"),
            ("r1", {"command": "launch"}, "unknown-command"),
            ("r1", {"no": "command"}, "bad-request"),
            ("r1", [1, 2], "bad-request"),
            ("nobody", {"command": "info"}, "unknown-reader"),
            ("r1", {"command": "mifare-read", "uid": "5A 3C 91 E2", "block": 4, "key": "nokey"}, "unknown-key"),
            ("r1", {"command": "read-block", "uid": "E0 04 01 00 67 45 23 01", "block": "0"}, "bad-request"),
            ("r1", {"command": "read-block", "uid": 12, "block": 0}, "bad-request"),
            ("r1", {"command": "read-block", "uid": "E0 04", "block": 0}, "bad-request"),
            ("r1", {"command": "write-block", "uid": "E0 04 01 00 67 45 23 01", "block": 300, "data": "00"}, "bad-request"),
            ("r1", {"command": "led", "pattern": [1, 2]}, "bad-request"),
            ("r1", {"command": "ndef-write", "uid": "E0 07 10 00 D4 C3 B2 A1", "records": [{"url": "x"}]}, "bad-request"),
            ("r1", b"x" * (1024 * 1024), "too-large"),
        ]
        for reader, payload, error in cases:
            with self.subTest(reader=reader, payload=payload if len(str(payload)) < 100 else "1 MB"):
                reply = self.client.request(reader, payload)
                self.assertEqual((reply["ok"], reply["error"]), (False, error))
        self.assertTrue(self.client.request("r1", {"command": "info"})["ok"])


def make_ca(directory):
    """A test CA and a broker certificate it signed, for 127.0.0.1."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=vorlexd test CA",
            "-keyout", "ca.key", "-out", "ca.crt")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "broker.key", "-out", "broker.csr")
    with open(os.path.join(directory, "san.ext"), "w") as f:
        f.write("subjectAltName = IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "broker.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", "san.ext", "-out", "broker.crt")
    return os.path.join(directory, "ca.crt")


def secret_file(directory, name, text):
    path = os.path.join(directory, name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(text + "\n")
    return path


class SecuredBroker(unittest.TestCase):
    """TLS with a CA the test makes, users with passwords, and an ACL."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vorlexd-tls-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        ca = make_ca(self.dir)
        users = os.path.join(self.dir, "users")
        for i, (user, password) in enumerate((("vorlexd", "s3rvice"), ("ops", "0ps"), ("guest", "gu3st"))):
            subprocess.run(["mosquitto_passwd", "-b"] + (["-c"] if i == 0 else []) + [users, user, password], check=True,
                           capture_output=True)
        acl = os.path.join(self.dir, "acl")
        with open(acl, "w") as f:
            f.write("user vorlexd\ntopic readwrite vorlex/#\ntopic write test/#\n\n"
                    "user ops\ntopic read vorlex/#\ntopic write vorlex/t/readers/+/commands\ntopic read test/#\n\n"
                    "user guest\ntopic read vorlex/#\ntopic read test/#\n")
        self.broker = Broker(self.dir, allow_anonymous=False,
                             extra="cafile %s\ncertfile %s/broker.crt\nkeyfile %s/broker.key\npassword_file %s\nacl_file %s\n"
                             % (ca, self.dir, self.dir, users, acl))
        self.addCleanup(self.broker.stop)
        self.sim = Reader(EMPTY)
        self.addCleanup(self.sim.stop)
        self.ops = Client(self.broker.port, tls_ca=ca, user=("ops", "0ps"))
        self.addCleanup(self.ops.close)
        self.guest = Client(self.broker.port, tls_ca=ca, user=("guest", "gu3st"))
        self.addCleanup(self.guest.close)
        password = secret_file(self.dir, "broker.password", "s3rvice")
        self.http = "127.0.0.1:%d" % free_port()
        self.service = Service(self.dir, self.broker.port, {"r1": self.sim.address}, http=self.http,
                               extra='[broker.tls]\nca_file = "%s"' % ca)
        with open(self.service.config) as f:
            text = f.read().replace("keepalive = 5", 'keepalive = 5\nusername = "vorlexd"\npassword_file = "%s"' % password)
        with open(self.service.config, "w") as f:
            f.write(text)
        self.service.start()
        self.addCleanup(self.service.stop)
        wait_for(lambda: any(p["state"] == "online" for p, _ in self.ops.statuses("r1")), "r1 online over TLS")

    def tearDown(self):
        self.assertEqual(self.ops.problems + self.guest.problems, [])

    def test_events_over_tls_and_the_acl_keeps_a_client_from_the_commands(self):
        self.sim.control("add " + json.dumps(EVERY_FAMILY[1][0]))
        for client in (self.ops, self.guest):  # both may read the events
            wait_for(lambda: client.events("r1"), "the arrival over TLS")
        self.guest.send("r1", {"command": "beep", "pattern": [1, 1, 1]})  # denied by the broker
        self.assertTrue(self.ops.request("r1", {"command": "info"})["ok"])
        # The guest's request, acknowledged before the ops one went out, never reached the service:
        # it ran one command, the ops one.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open("http://%s/metrics" % self.http, timeout=10) as r:
            self.assertIn("vorlexd_command_seconds_count 1\n", r.read().decode())
        self.assertEqual(self.guest.replies, {})


DESFIRE_KEY = "2B 7E 15 16 28 AE D2 A6 AB F7 15 88 09 CF 4F 3C"
DESFIRE_DECK = {"cards": [{
    "kind": "desfire", "ev1": True, "uid": "04 11 22 33 44 55 66",
    "applications": [{"aid": "01 02 03", "key_settings": 15, "keys": [DESFIRE_KEY],
                      "files": [{"no": 1, "type": "std", "comm": 0, "access": "00 00", "size": 32,
                                 "data": "76 6F 72 6C 65 78 64 20 72 65 61 64"}]}]}]}


class DesfireCommand(Site):
    readers = {"r1": DESFIRE_DECK}

    def make_keys(self):
        return {"staff": secret_file(self.dir, "staff.key", DESFIRE_KEY),
                "other": secret_file(self.dir, "other.key", "00" * 16)}

    def test_desfire_read_with_a_key_name(self):
        request = {"command": "desfire-read", "uid": "04 11 22 33 44 55 66", "aid": "01 02 03", "key": "staff",
                   "file": 1, "length": 12}
        reply = self.client.request("r1", request)
        self.assertTrue(reply["ok"], reply)
        self.assertEqual(bytes.fromhex(reply["data"]), b"vorlexd read")
        refused = self.client.request("r1", dict(request, key="other"))
        self.assertEqual((refused["ok"], refused["error"]), (False, "card-error"))


class Configuration(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vorlexd-config-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_with(self, text):
        path = os.path.join(self.dir, "v.toml")
        with open(path, "w") as f:
            f.write(text)
        p = subprocess.run([VORLEXD, "--config", path], capture_output=True, text=True, timeout=30)
        return p.returncode, p.stderr.strip(), path

    def test_a_wrong_configuration_stops_the_start_with_file_line_and_what(self):
        store = '[store]\npath = "%s/e.db"\n' % self.dir
        cases = [  # (configuration, line, what the message says)
            ('site = "a"\n' + store + "[[reader]]\nname = \"x\"\ntcp = \"127.0.0.1:80\"\n", 6, "port of 1024-65535"),
            ('site = "a b"\n' + store, 1, "site must be"),
            ('site = "a"\n' + store + "[broker]\nport = \"1883\"\n", 5, "\"port\" must be an integer"),
            ('site = "a"\n' + store + "[broker]\nhots = \"x\"\n", 5, "unknown key \"hots\""),
            ('site = "a"\n' + store + "[[reader]]\nname = \"x\"\ncom = 3\nfamilies = [\"nfc\"]\n", 7, "unknown family"),
            ('site = "a"\n' + store + "[[reader]]\nname = \"x\"\n", 4, "exactly one of com, device or tcp"),
            ('site = "a"\n' + store + "[[reader]]\nname = \"x\"\ncom = 3\n[[reader]]\nname = \"x\"\ncom = 4\n", 7,
             "named twice"),
            ('site = "a"\n' + store + "reader = [\n", 4, ""),
            ('site = "a"\n', 0, "[store]"),
        ]
        for text, line, what in cases:
            with self.subTest(what=what or "a TOML syntax error"):
                rc, err, path = self.run_with(text)
                self.assertEqual(rc, 1)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("vorlexd: %s:%d: " % (path, line) if line else "vorlexd: %s:" % path), err)
                self.assertIn(what, err)

    def test_a_key_file_others_may_read_is_refused_and_its_key_never_shown(self):
        key = os.path.join(self.dir, "door.key")
        with open(key, "w") as f:
            f.write("A0A1A2A3A4A5\n")
        os.chmod(key, 0o644)
        config = 'site = "a"\n[store]\npath = "%s/e.db"\n[keys]\ndoor = "%s"\n' % (self.dir, key)
        rc, err, _ = self.run_with(config)
        self.assertEqual(rc, 1)
        self.assertIn("door", err)
        self.assertIn("others", err)
        self.assertNotIn("A0A1", err)
        os.chmod(key, 0o600)
        with open(key, "w") as f:
            f.write("not a key\n")
        rc, err, _ = self.run_with(config)
        self.assertEqual(rc, 1)
        self.assertNotIn("not a key\n", err)


if __name__ == "__main__":
    unittest.main()
