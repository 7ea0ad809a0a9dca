"""vorlexd with N emulated TCP readers (one emulator process each) on one broker, polled every
500 ms: its CPU and RSS over a quiet stretch, and the latency from a card added through --control to
its arrival at a subscriber.

    VORLEXD=... VORLEX_SIM=... VORLEXD_SCHEMAS=service/schemas /usr/bin/python3 bench/bench_vorlexd.py N SECONDS [SERVICES]

SERVICES (default 1) vorlexd processes share the broker, each with its own client id and its own
share of the readers (disjoint).

(the environment as service/CMakeLists.txt gives the suite). Readers start in step, so arrivals
added one after another tend to land just after a round: the latency figures lean to the interval.
"""
import atexit
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service", "tests"))
from fixtures import Broker, Client, Reader, Service, wait_for  # noqa: E402

import tempfile  # noqa: E402

N, SECONDS = int(sys.argv[1]), float(sys.argv[2])
SERVICES = int(sys.argv[3]) if len(sys.argv) > 3 else 1
work = tempfile.mkdtemp(prefix="bench-vorlexd-")
broker = Broker(work)
atexit.register(broker.stop)
sims = {}
for i in range(N):
    sims["r%03d" % i] = Reader({"cards": []})
    atexit.register(sims["r%03d" % i].stop)
client = Client(broker.port)
services = []
for k in range(SERVICES):
    part = {n: s.address for i, (n, s) in enumerate(sims.items()) if i % SERVICES == k}
    directory = os.path.join(work, "s%d" % k)
    os.mkdir(directory)
    service = Service(directory, broker.port, part)
    with open(service.config) as f:
        text = f.read().replace("interval_ms = 50", "interval_ms = 500").replace("misses = 1", "misses = 2")
    with open(service.config, "w") as f:
        f.write(text.replace("keepalive = 5", 'keepalive = 5\nclient_id = "bench-%d"' % k))
    service.start()
    atexit.register(service.stop)
    services.append(service)
wait_for(lambda: all(any(p["state"] == "online" for p, _ in client.statuses(n)) for n in sims), "every reader online",
         300)


def cpu_seconds(service):
    fields = open("/proc/%d/stat" % service.process.pid).read().split(")")[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mb(service):
    for line in open("/proc/%d/status" % service.process.pid):
        if line.startswith("VmRSS"):
            return int(line.split()[1]) / 1024


t0, c0 = time.monotonic(), [cpu_seconds(v) for v in services]
time.sleep(SECONDS)
t1, c1 = time.monotonic(), [cpu_seconds(v) for v in services]
for k, v in enumerate(services):
    print("readers %d on vorlexd %d of %d: %.3f core, RSS %.1f MB (empty fields, every family, interval 500 ms)"
          % (N // SERVICES, k + 1, SERVICES, (c1[k] - c0[k]) / (t1 - t0), rss_mb(v)))
latencies = []
names = list(sims)
for i in range(min(N, 100)):
    name = names[i]
    before = len(client.events(name))
    t = time.monotonic()
    sims[name].control("add " + json.dumps({"kind": "iso15693", "uid": "11 22 33 44 55 66 01 E0"}))
    wait_for(lambda: len(client.events(name)) > before, "the arrival")
    latencies.append((time.monotonic() - t) * 1000)
latencies.sort()
print("arrival to subscriber: median %.1f ms, p99 %.1f ms (n=%d)"
      % (statistics.median(latencies), latencies[max(0, int(len(latencies) * 0.99) - 1)], len(latencies)))
