#!/usr/bin/env python3
"""zendrel serve over plain HTTP, as another web page, a slow client or a script would reach it.
Usage: studio_server_test.py ZENDREL SOURCE_DIR SCRATCH_DIR"""
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import unittest

ZENDREL, SOURCE, SCRATCH = sys.argv[1:4]


def request(port, method, path, headers=None, body=None, timeout=30):
    """(status, headers as a dict of lower-case names, body)"""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    c.request(method, path, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, {k.lower(): v for k, v in r.getheaders()}, data


def wait_for(what, condition, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def start_server(layout, *options):
    server = subprocess.Popen([ZENDREL, "serve", layout, "--port", "0", "--stop-after", "300", *options],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()
    return server, int(line.split("http://127.0.0.1:")[1].split("/")[0])


def stop_server(server):
    server.terminate()
    server.wait(10)
    server.stdout.close()


class StudioServer(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        self.skin = os.path.join(SCRATCH, "skin")
        shutil.copytree(os.path.join(SOURCE, "examples"), self.skin)
        self.layout = os.path.join(self.skin, "layout.xml")
        self.server, self.port = start_server(self.layout)

    def tearDown(self):
        stop_server(self.server)

    def get(self, path, headers=None):
        return request(self.port, "GET", path, headers)

    def state(self):
        return json.loads(self.get("/state.json")[2])

    def post_move(self, body, headers=None):
        status, _, data = request(self.port, "POST", "/move", dict({"Content-Type": "application/json"},
                                                                   **(headers or {})), json.dumps(body))
        return status, json.loads(data)

    def test_only_the_loopback_names_are_answered(self):
        for host in ["127.0.0.1:%d", "localhost:%d", "[::1]:%d"]:
            self.assertEqual(200, self.get("/state.json", {"Host": host % self.port})[0], host)
        # A name that a page's own DNS could point here, another port, no port.
        for host in ["evil.example:%d" % self.port, "127.0.0.1.nip.io:%d" % self.port, "localhost:1",
                     "127.0.0.1", "localhost.evil.example:%d" % self.port]:
            for path in ["/", "/state.json", "/skin/layout.xml", "/cell.png", "/events"]:
                status, headers, _ = self.get(path, {"Host": host})
                self.assertIn(status, (403, 421), host + path)
                self.assertEqual("nosniff", headers.get("x-content-type-options"), host + path)

    def test_every_answer_is_nosniff_without_cors_and_the_page_has_a_policy(self):
        for path in ["/", "/studio.js", "/studio.css", "/state.json", "/skin/gauge.bmp", "/cell.png",
                     "/cell.png?percent=abc", "/nothing", "/skin/nothing.bmp"]:
            status, headers, _ = self.get(path, {"Origin": "http://evil.example"})
            self.assertEqual("nosniff", headers.get("x-content-type-options"), path)
            self.assertFalse([h for h in headers if h.startswith("access-control-")], path)
        policy = self.get("/")[1].get("content-security-policy", "")
        print("policy:", policy)
        self.assertRegex(policy, r"default-src 'none'")
        self.assertRegex(policy, r"script-src 'self'")
        self.assertNotIn("unsafe", policy)

    def test_no_file_outside_the_skin_through_a_symbolic_link(self):
        outside = os.path.join(SCRATCH, "outside")
        os.makedirs(outside)
        secret = os.path.join(outside, "secret.bmp")
        shutil.copyfile(os.path.join(self.skin, "gauge.bmp"), secret)
        with open(secret, "ab") as f:
            f.write(b"SECRET")
        gauge = os.path.join(self.skin, "gauge.bmp")
        version = self.state()["version"]
        os.remove(gauge)
        os.symlink(secret, gauge)
        wait_for("a reload", lambda: self.state()["version"] > version)
        status, _, body = self.get("/skin/gauge.bmp")
        self.assertFalse(b"SECRET" in body, "the linked file outside the skin was served")
        self.assertEqual(404, status)
        # A link that stays inside the skin's folder is still the skin's file.
        os.remove(gauge)
        os.symlink("gauge-selected.bmp", gauge)
        wait_for("the picture behind the inner link", lambda: self.get("/skin/gauge.bmp")[0] == 200)

    def test_event_streams_are_counted_down_when_their_pages_go(self):
        def open_stream():
            s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            s.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port)
            head = s.recv(4096)
            return s, head.split(b"\r\n")[0]
        for _ in range(3):
            streams = [open_stream() for _ in range(4)]
            self.assertEqual([b"HTTP/1.1 200 OK"] * 4, [line for _, line in streams])
            for s, _ in streams:
                s.close()
            # Every stream has gone: a fifth page is let in once the server has seen them close.
            fifth = wait_for("a stream after the others closed", lambda: (lambda s: s[1] == b"HTTP/1.1 200 OK" and s)(
                open_stream()) or None, timeout=5)
            fifth[0].close()
            time.sleep(1)

    def test_slow_clients_get_a_deadline_and_leave_room_for_others(self):
        def slow():
            s = socket.create_connection(("127.0.0.1", self.port), timeout=30)
            s.sendall(b"GET /state.json HTTP/1.1\r\n")
            return s
        clients = [slow() for _ in range(60)]
        try:
            started = time.monotonic()
            # One header line a second from each: a connection is cut before its headers end.
            closed_after = None
            for second in range(20):
                for s in clients:
                    try:
                        s.sendall(b"X-Slow-%d: 1\r\n" % second)
                    except OSError:
                        pass
                if second == 2:
                    status = request(self.port, "GET", "/state.json", timeout=10)[0]
                    self.assertEqual(200, status)
                clients[0].settimeout(0)
                try:
                    # An answer (408) or the end of the stream, before the headers ended.
                    clients[0].recv(1)
                    closed_after = time.monotonic() - started
                    break
                except BlockingIOError:
                    pass
                except OSError:
                    closed_after = time.monotonic() - started
                    break
                clients[0].settimeout(30)
                time.sleep(1)
            print("a connection that never ends its headers was closed after %s s" % closed_after)
            self.assertIsNotNone(closed_after)
        finally:
            for s in clients:
                s.close()

    def test_a_deleted_picture_disappears_as_render_shows(self):
        version = self.state()["version"]
        with_gauge = self.get("/cell.png")[2]
        os.remove(os.path.join(self.skin, "gauge.bmp"))
        wait_for("a reload", lambda: self.state()["version"] > version)
        out = os.path.join(SCRATCH, "cell.png")
        subprocess.run([ZENDREL, "render", self.layout, "--out", out, "--force"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if not os.path.exists(out):
            subprocess.run([ZENDREL, "render", self.layout, "--out", out], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        shown = self.get("/cell.png")[2]
        self.assertNotEqual(with_gauge, shown)
        self.assertEqual(open(out, "rb").read(), shown)

    def token(self):
        page = self.get("/")[2].decode()
        from_page = re.search(r'<meta name="studio-token" content="([0-9a-f]+)"', page).group(1)
        self.assertEqual(from_page, self.state()["token"])
        return from_page

    def test_a_move_needs_the_token_and_the_servers_own_origin(self):
        original = open(self.layout, "rb").read()
        token = self.token()
        self.assertGreaterEqual(len(token), 32)
        move = {"element": "percent", "index": 0, "x": 61, "y": 9}
        for body, headers in [(move, {}), (dict(move, token=""), {}), (dict(move, token="0" * len(token)), {}),
                              (dict(move, token=token), {"Origin": "http://evil.example"}),
                              (dict(move, token=token), {"Origin": "http://localhost:%d" % (self.port + 1)})]:
            status, answer = self.post_move(body, headers)
            self.assertEqual(403, status, (body, headers))
            self.assertIn("error", answer)
        self.assertEqual(original, open(self.layout, "rb").read())
        # Another server's token is not this one's.
        other, other_port = start_server(self.layout)
        try:
            self.assertNotEqual(token, json.loads(request(other_port, "GET", "/state.json")[2])["token"])
        finally:
            stop_server(other)
        for bad in [dict(move, token=token, element="gauge"), dict(move, token=token, x="61"),
                    dict(move, token=token, index=1), dict(move, token=token, y=10 ** 12)]:
            status, answer = self.post_move(bad)
            self.assertEqual(400 if bad.get("index") != 1 else 409, status, bad)
            print(bad, "->", status, answer)
        self.assertEqual(original, open(self.layout, "rb").read())

        version = self.state()["version"]
        status, answer = self.post_move(dict(move, token=token), {"Origin": "http://127.0.0.1:%d" % self.port})
        self.assertEqual((200, {"ok": True}), (status, answer))
        after = open(self.layout, "rb").read()
        self.assertEqual(original.replace(b'<percent x="120" y="5"', b'<percent x="61" y="9"'), after)
        self.assertNotEqual(original, after)
        wait_for("the reload after the move", lambda: self.state()["version"] > version)
        self.assertIn('<percent x="61" y="9"', self.state()["layoutText"])
        self.assertEqual([], [f for f in os.listdir(self.skin) if f not in os.listdir(os.path.join(SOURCE, "examples"))])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
