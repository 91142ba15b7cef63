#!/usr/bin/env python3
"""zendrel serve under load, on the loopback only: how fast a normal request is answered while 60
clients dribble their headers, and how much memory the server holds after large contact-sheet renders
asked for from many connections at once. Prints its figures; usage: studio_load.py ZENDREL"""
import concurrent.futures
import http.client
import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ZENDREL = sys.argv[1]
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYOUT = os.path.join(SOURCE, "examples", "layout.xml")


def get(port, path, timeout=30):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    c.request("GET", path)
    r = c.getresponse()
    r.read()
    c.close()
    return r.status


def resident_mb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def main():
    server = subprocess.Popen([ZENDREL, "serve", LAYOUT, "--port", "0", "--stop-after", "600",
                               "--render-budget", "100000"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(server.stdout.readline().split("http://127.0.0.1:")[1].split("/")[0])
    try:
        get(port, "/cell.png")
        print("studio load: serving, %.0f MB resident" % resident_mb(server.pid))

        # 60 slow clients: one header line every 3 s, never an end of headers.
        slow = []
        for _ in range(60):
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            s.sendall(b"GET /state.json HTTP/1.1\r\n")
            slow.append(s)
        times, statuses = [], []
        end = time.monotonic() + 12
        line = 0
        next_dribble = time.monotonic()
        while time.monotonic() < end:
            if time.monotonic() >= next_dribble:
                for s in slow:
                    try:
                        s.sendall(b"X-Slow-%d: 1\r\n" % line)
                    except OSError:
                        pass
                line += 1
                next_dribble += 3
            started = time.monotonic()
            try:
                statuses.append(get(port, "/state.json", timeout=30))
            except OSError:
                statuses.append("timeout")
            times.append(time.monotonic() - started)
            time.sleep(0.1)
        for s in slow:
            s.close()
        print("studio load: %d requests for /state.json beside 60 slow clients: median %.1f ms, slowest %.1f ms, "
              "statuses %s" % (len(times), statistics.median(times) * 1000, max(times) * 1000,
                               {s: statuses.count(s) for s in set(statuses)}))

        # Large contact sheets asked for from 16 connections at once, three rounds.
        before = resident_mb(server.pid)
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            for _ in range(3):
                list(pool.map(lambda _: get(port, "/sheet.png?scale=4", timeout=120), range(16)))
        time.sleep(0.5)
        print("studio load: 48 contact sheets at 4x from 16 connections: %.0f MB resident before, %.0f MB after"
              % (before, resident_mb(server.pid)))
        # The reference: one such sheet, rendered by a process of its own.
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([ZENDREL, "preview", LAYOUT, "--scale", "4", "--out", os.path.join(scratch, "sheet.png")],
                           check=True, stdout=subprocess.DEVNULL)
        print("studio load: one contact sheet at 4x by zendrel preview peaks at %.0f MB resident"
              % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
    finally:
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    main()
