"""What the service's tests run against: a real mosquitto on a free loopback port, emulated readers
(vorlex-sim --control over TCP), the service itself, and an MQTT 5 client that checks every message
it receives against the JSON Schemas."""

import getpass
import json
import os
import queue
import signal
import socket
import subprocess
import tempfile
import threading
import time
import uuid

import jsonschema
import paho.mqtt.client as mqtt
from paho.mqtt.packettypes import PacketTypes
from paho.mqtt.properties import Properties

VORLEXD = os.environ["VORLEXD"]
VORLEX_SIM = os.environ["VORLEX_SIM"]
MOSQUITTO = os.environ.get("MOSQUITTO", "mosquitto")
SCHEMAS = os.environ["VORLEXD_SCHEMAS"]

WAIT = 20.0  # the longest any one expected message may take (a bound, not a measured time)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, what, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def _schemas():
    store = {}
    for name in os.listdir(SCHEMAS):
        with open(os.path.join(SCHEMAS, name), encoding="utf-8") as f:
            schema = json.load(f)
        store[name] = schema
        store[schema["$id"]] = schema
    return store


class Schemas:
    def __init__(self):
        self.store = _schemas()

    def check(self, name, message):
        schema = self.store[name]
        resolver = jsonschema.RefResolver(base_uri=schema["$id"], referrer=schema, store=self.store)
        jsonschema.Draft202012Validator(schema, resolver=resolver).validate(message)


class Broker:
    """mosquitto on a free loopback port; persistent, so that a restart keeps subscribers' sessions."""

    def __init__(self, directory, extra="", allow_anonymous=True):
        self.port = free_port()
        self.dir = directory
        self.conf = os.path.join(directory, "mosquitto.conf")
        with open(self.conf, "w") as f:
            # As the test's own user: mosquitto started as root would drop to a user that cannot
            # write its database here.
            f.write("user %s\nlistener %d 127.0.0.1\nallow_anonymous %s\npersistence true\npersistence_location %s/\n%s"
                    % (getpass.getuser(), self.port, "true" if allow_anonymous else "false", directory, extra))
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.dir, "mosquitto.log"), "a")
        self.process = subprocess.Popen([MOSQUITTO, "-c", self.conf], stdout=self.log, stderr=subprocess.STDOUT)

        def accepts():
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return True
            except OSError:
                return False
        wait_for(accepts, "mosquitto to listen")

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(10)
            self.process = None
            self.log.close()


class Reader:
    """One emulated networked reader with --control on its standard input."""

    def __init__(self, deck=None):
        args = [VORLEX_SIM, "--tcp", "0", "--control"]
        if deck is not None:
            self.deck = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
            json.dump(deck, self.deck)
            self.deck.close()
            args += ["--deck", self.deck.name]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self.process.stdout.readline().strip()
        assert line.startswith("VORLEX_TCP="), line
        self.address = line.split("=", 1)[1]

    def control(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer.startswith("ok"), (line, answer)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Service:
    def __init__(self, directory, broker_port, readers, site="t", keys=None, extra="", http=""):
        self.dir = directory
        self.config = os.path.join(directory, "vorlexd.toml")
        lines = ['site = "%s"' % site, "[broker]", "port = %d" % broker_port, "keepalive = 5",
                 "[store]", 'path = "%s/events.db"' % directory, extra, "[http]", 'listen = "%s"' % http]
        if keys:
            lines.append("[keys]")
            lines += ['%s = "%s"' % (name, path) for name, path in keys.items()]
        for name, address in readers.items():
            lines += ["[[reader]]", 'name = "%s"' % name, 'tcp = "%s"' % address, "interval_ms = 50", "misses = 1"]
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = None

    def start(self):
        self.log = open(os.path.join(self.dir, "vorlexd.log"), "a")
        self.process = subprocess.Popen([VORLEXD, "--config", self.config], stderr=self.log)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(10)
        self.log.close()
        self.process = None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            rc = self.process.wait(30)
            self.log.close()
            return rc
        return None


class Client:
    """An MQTT 5 client that keeps every message of the site and checks each against its schema."""

    def __init__(self, port, site="t", persistent=False, tls_ca=None, user=None):
        self.schemas = Schemas()
        self.site = site
        self.messages = []  # (topic, payload object, retain), in arrival order
        self.problems = []
        self.replies = {}
        self.lock = threading.Lock()
        self.client = mqtt.Client(client_id="test-" + uuid.uuid4().hex[:8], protocol=mqtt.MQTTv5)
        self.client.on_message = self._on_message
        self.client.on_connect = self._on_connect
        self.reply_topic = "test/replies/" + uuid.uuid4().hex[:8]
        if tls_ca:
            self.client.tls_set(ca_certs=tls_ca)
        if user:
            self.client.username_pw_set(*user)
        props = None
        if persistent:  # the broker keeps what comes for it while it is away
            props = Properties(PacketTypes.CONNECT)
            props.SessionExpiryInterval = 3600
        self.client.connect("127.0.0.1", port, keepalive=5, clean_start=not persistent, properties=props)
        self.client.loop_start()
        wait_for(lambda: self.client.is_connected(), "the client to connect")

    def _on_connect(self, client, userdata, flags, rc, properties=None):
        client.subscribe([("vorlex/%s/#" % self.site, 1), (self.reply_topic, 1)])

    def _on_message(self, client, userdata, msg):
        if msg.topic.endswith("/commands"):
            return  # the requests, ours included
        try:
            payload = json.loads(msg.payload)
        except ValueError:
            with self.lock:
                self.problems.append("not JSON on %s: %r" % (msg.topic, msg.payload[:80]))
            return
        parts = msg.topic.split("/")
        schema = None
        if msg.topic == self.reply_topic:
            schema = "reply.schema.json"
        elif parts[-1] in ("events", "status") and parts[2] == "readers":
            schema = parts[-1][:-1] + ".schema.json" if parts[-1] == "events" else "status.schema.json"
        elif parts[-1] == "service":
            schema = "service.schema.json"
        try:
            if schema:
                self.schemas.check(schema, payload)
        except jsonschema.ValidationError as e:
            with self.lock:
                self.problems.append("%s: %s in %s" % (msg.topic, e.message, payload))
        except Exception as e:  # noqa: BLE001 (a failure here must not end the client's thread)
            with self.lock:
                self.problems.append("%s: %r" % (msg.topic, e))
        with self.lock:
            if msg.topic == self.reply_topic:
                correlation = msg.properties.CorrelationData if hasattr(msg.properties, "CorrelationData") else b""
                self.replies[bytes(correlation)] = payload
            else:
                self.messages.append((msg.topic, payload, bool(msg.retain)))

    def events(self, reader):
        topic = "vorlex/%s/readers/%s/events" % (self.site, reader)
        with self.lock:
            return [p for t, p, _ in self.messages if t == topic]

    def statuses(self, reader):
        topic = "vorlex/%s/readers/%s/status" % (self.site, reader)
        with self.lock:
            return [(p, r) for t, p, r in self.messages if t == topic]

    def request(self, reader, payload, timeout=WAIT):
        """Sends a command (an object, or bytes as they are) and returns the reply object."""
        correlation = uuid.uuid4().bytes
        props = Properties(PacketTypes.PUBLISH)
        props.ResponseTopic = self.reply_topic
        props.CorrelationData = correlation
        body = payload if isinstance(payload, (bytes, bytearray)) else json.dumps(payload).encode()
        self.client.publish("vorlex/%s/readers/%s/commands" % (self.site, reader), body, qos=1,
                            properties=props).wait_for_publish(WAIT)

        def reply():
            with self.lock:
                return self.replies.get(correlation)
        return wait_for(reply, "the reply to %r" % (payload if len(body) < 200 else "a large request"), timeout)

    def send(self, reader, payload):
        """Publishes a request and waits for the broker's acknowledgement only."""
        props = Properties(PacketTypes.PUBLISH)
        props.ResponseTopic = self.reply_topic
        props.CorrelationData = b"x"
        self.client.publish("vorlex/%s/readers/%s/commands" % (self.site, reader), json.dumps(payload).encode(), qos=1,
                            properties=props).wait_for_publish(WAIT)

    def close(self):
        self.client.disconnect()
        self.client.loop_stop()


def distinct_in_order(events):
    """The events by id as they first arrived (a redelivery repeats an id)."""
    seen, out = set(), []
    for e in events:
        if e["id"] not in seen:
            seen.add(e["id"])
            out.append(e)
    return out


def sequence(event):
    _, epoch, number = event["id"].rsplit("/", 2)
    return int(epoch), int(number)
