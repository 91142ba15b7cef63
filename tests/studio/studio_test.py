#!/usr/bin/env python3
"""The skin studio in a real browser: zendrel serve on a free loopback port, driven by headless
Chromium through WebDriver. Usage: studio_test.py ZENDREL SOURCE_DIR SCRATCH_DIR"""
import concurrent.futures
import http.client
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.keys import Keys

ZENDREL, SOURCE, SCRATCH = sys.argv[1:4]


def read_bmp(path):
    """Rows of (r, g, b) from the 24-bit BMP zendrel render writes."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:]
        rows.append([(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for x in range(width)])
    return rows


CANVAS_PIXELS = """
const img = document.getElementById(arguments[0]);
const c = document.createElement('canvas');
c.width = img.naturalWidth; c.height = img.naturalHeight;
const g = c.getContext('2d');
g.drawImage(img, 0, 0);
const d = g.getImageData(0, 0, c.width, c.height).data;
const rows = [];
for (let y = 0; y < c.height; ++y) {
  const row = [];
  for (let x = 0; x < c.width; ++x) { const i = (y * c.width + x) * 4; row.push([d[i], d[i + 1], d[i + 2]]); }
  rows.push(row);
}
return rows;
"""


def wait_for(what, condition, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def save_as_editors_do(path, text):
    """A new file renamed over the old one, as most editors save."""
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def get(port, path):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("GET", path)
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, body


def start_server(layout, *options):
    """zendrel serve on a free loopback port; answers the process and its port."""
    server = subprocess.Popen([ZENDREL, "serve", layout, "--port", "0", "--stop-after", "180", *options],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()
    print(line.strip())
    return server, int(line.split("http://127.0.0.1:")[1].split("/")[0])


def stop_server(server):
    server.terminate()
    server.wait(10)
    server.stdout.close()


class Studio(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        cls.skin = os.path.join(SCRATCH, "skin")
        shutil.copytree(os.path.join(SOURCE, "examples"), cls.skin)
        cls.layout = os.path.join(cls.skin, "layout.xml")
        cls.original = open(cls.layout).read()
        cls.server, cls.port = start_server(cls.layout)
        options = webdriver.ChromeOptions()
        for a in ["--headless", "--disable-gpu", "--window-size=1400,1500", "--no-first-run",
                  "--user-data-dir=" + os.path.join(SCRATCH, "profile")]:
            options.add_argument(a)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                      options=options)
        cls.driver.get("http://127.0.0.1:%d/" % cls.port)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        stop_server(cls.server)

    def setUp(self):
        wait_for("the page", lambda: self.version() >= 0)
        before = self.version()
        save_as_editors_do(self.layout, self.original)
        self.wait_for_version_after(before)
        wait_for("the original layout", lambda: self.layout_text() == self.original.replace("\n", ""))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def layout_text(self):
        return self.js("return document.getElementById('layout-text').textContent")

    def version(self):
        return int(self.js("return document.body.dataset.version || -1"))

    def wait_for_version_after(self, old):
        return wait_for("a page version after %d" % old, lambda: self.version() > old and self.version())

    def cell_shows(self, percent):
        return self.js("const c = document.getElementById('cell'); return c.complete && c.naturalWidth > 0 && "
                       "c.dataset.percent === arguments[0] && c.dataset.version === document.body.dataset.version",
                       str(percent))

    def render(self, name, *args):
        out = os.path.join(SCRATCH, name)
        subprocess.run([ZENDREL, "render", self.layout, "--out", out] + list(args), check=True,
                       stdout=subprocess.DEVNULL)
        return read_bmp(out)

    def get(self, path):
        return get(self.port, path)

    def test_page_loads_with_the_skin_its_lint_and_its_home_screens(self):
        wait_for("the first cell", lambda: self.js("return document.getElementById('cell').naturalWidth") == 176)
        self.assertEqual(44, self.js("return document.getElementById('cell').naturalHeight"))
        for home in ("home-light", "home-dark"):
            size = wait_for(home, lambda: self.js("const i = document.getElementById(arguments[0]); "
                                                  "return i.naturalWidth && [i.naturalWidth, i.naturalHeight]", home))
            self.assertEqual([176, 220], size)
        wait_for("the contact sheet", lambda: self.js("return document.getElementById('sheet').naturalWidth") > 1000)
        text = self.js("return document.getElementById('layout-text').textContent")
        self.assertIn("<percent", text)
        findings = self.js("return [...document.querySelectorAll('#findings a')].map(a => a.textContent)")
        print("findings:", findings)
        self.assertTrue(findings and all(f.startswith("layout.xml:") for f in findings))
        # A finding's link goes to its line of the layout.
        self.driver.find_element("css selector", "#findings a").click()
        line = int(findings[0].split(":")[1])
        self.assertTrue(self.js("return document.getElementById('L' + arguments[0]).classList.contains('target')", line))
        # The element boxes, outlined on demand, where the example's layout puts them.
        self.driver.find_element("id", "outlines").click()
        boxes = wait_for("the outlines", lambda: self.js(
            "return [...document.querySelectorAll('#boxes .box')].map(b => b.dataset.name)"))
        self.assertEqual(["background", "gauge", "icon", "percent", "time"], boxes)
        gauge = self.js("const b = document.querySelector('#boxes .box[data-name=gauge]'); "
                        "return [b.style.left, b.style.top, b.style.width]")
        self.assertEqual(["%dpx" % (26 * 4), "%dpx" % (8 * 4), "%dpx" % (86 * 4)], gauge)
        self.driver.save_screenshot(os.path.join(SCRATCH, "studio.png"))

    def test_the_page_keeps_to_its_content_security_policy(self):
        status, _ = self.get("/")
        self.assertEqual(200, status)
        wait_for("the first cell", lambda: self.js("return document.getElementById('cell').naturalWidth") == 176)
        if not self.js("return document.getElementById('outlines').checked"):
            self.driver.find_element("id", "outlines").click()
        wait_for("the outlines", lambda: self.js("return document.querySelectorAll('#boxes .box').length"))
        refused = [e["message"] for e in self.driver.get_log("browser") if "Content Security Policy" in e["message"]]
        self.assertEqual([], refused)

    def test_moving_the_slider_shows_the_pixels_render_gives(self):
        slider = self.driver.find_element("id", "percent")
        slider.send_keys(Keys.HOME)
        for _ in range(37):
            slider.send_keys(Keys.ARROW_RIGHT)
        # The page's defaults: battery, not selected, charging ticked, rates 90,600, the dark theme.
        expected = self.render("cell37.bmp", "--percent", "37", "--charging", "--rates", "90,600")
        counts = []

        def differing():
            if not self.cell_shows(37):
                return None
            shown = self.js(CANVAS_PIXELS, "cell")
            if len(shown) != len(expected):
                counts.append("%d rows" % len(shown))
                return None
            n = sum(1 for y, row in enumerate(expected) for x, p in enumerate(row) if list(p) != shown[y][x])
            counts.append(n)
            return n
        # A round of renders still on its way may show for a moment; the cell must settle on
        # exactly what render gives.
        try:
            wait_for("the cell at 37 % as render gives it", lambda: differing() == 0)
        finally:
            print("pixels differing from render at 37 %% (of %d), as the page was read %d time(s): first %s, last %s"
                  % (176 * 44, len(counts), counts[:1], counts[-1:]))
        self.assertNotEqual(expected, self.render("cell90.bmp", "--percent", "90", "--charging"))

    def test_editing_the_layout_on_disk_updates_the_page(self):
        before = self.version()
        wait_for("the first cell", lambda: self.js("return document.getElementById('cell').naturalWidth") == 176)
        old_pixels = self.js(CANVAS_PIXELS, "cell")
        started = time.monotonic()
        save_as_editors_do(self.layout, self.original.replace('<percent x="120"', '<percent x="60"'))
        wait_for("the new layout text", lambda: '<percent x="60"' in self.layout_text())
        print("the page showed the new layout %.2f s after the save" % (time.monotonic() - started))
        self.assertGreater(self.version(), before)
        wait_for("a new cell", lambda: self.js(
            "const c = document.getElementById('cell'); return c.dataset.version === document.body.dataset.version"))
        self.assertNotEqual(old_pixels, self.js(CANVAS_PIXELS, "cell"))

    def test_changing_a_picture_on_disk_updates_the_cell(self):
        wait_for("the first cell", lambda: self.js("return document.getElementById('cell').naturalWidth") == 176)
        old_pixels = self.js(CANVAS_PIXELS, "cell")
        before = self.version()
        gauge = os.path.join(self.skin, "gauge.bmp")
        original = open(gauge, "rb").read()
        try:
            # The selected gauge in the unselected one's place: another picture, same size.
            shutil.copyfile(os.path.join(self.skin, "gauge-selected.bmp"), gauge)
            self.wait_for_version_after(before)
            wait_for("the new cell", lambda: self.js(
                "const c = document.getElementById('cell'); return c.dataset.version === document.body.dataset.version"))
            self.assertNotEqual(old_pixels, self.js(CANVAS_PIXELS, "cell"))
        finally:
            with open(gauge, "wb") as f:
                f.write(original)

    def test_a_broken_layout_shows_its_error_with_the_line_and_keeps_the_last_render(self):
        wait_for("the first cell", lambda: self.js("return document.getElementById('cell').naturalWidth") == 176)
        good_pixels = self.js(CANVAS_PIXELS, "cell")
        before = self.version()
        lines = self.original.split("\n")
        broken_line = next(i for i, l in enumerate(lines) if "<percent" in l) + 1
        lines[broken_line - 1] = lines[broken_line - 1].replace("/>", ">")  # an element never closed
        save_as_editors_do(self.layout, "\n".join(lines))
        self.wait_for_version_after(before)
        error = wait_for("the error", lambda: self.js(
            "const e = document.getElementById('error'); return !e.hidden && e.textContent"))
        print("error shown:", error)
        self.assertRegex(error, r"layout\.xml:\d+:\d+:")
        line = int(error.split("layout.xml:")[1].split(":")[0])
        self.assertGreaterEqual(line, broken_line)
        self.assertTrue(self.js("return document.getElementById('L' + arguments[0]).classList.contains('error')", line))
        # The renders that follow are still of the last layout that read.
        wait_for("the cell of the new version", lambda: self.js(
            "const c = document.getElementById('cell'); return c.dataset.version === document.body.dataset.version"))
        self.assertEqual(good_pixels, self.js(CANVAS_PIXELS, "cell"))

    def test_requests_outside_the_skin_and_bad_requests_are_refused(self):
        self.assertEqual(200, self.get("/skin/layout.xml")[0])
        self.assertEqual(200, self.get("/skin/gauge.bmp")[0])
        for path in ["/skin/../../../../etc/passwd", "/skin/%2e%2e/%2e%2e/etc/passwd", "/../layout.xml",
                     "/skin/" + self.layout, "/skin/battery-log.csv", "/etc/passwd"]:
            status, _ = self.get(path)
            self.assertEqual(404, status, path)
        for query in ["percent=101", "percent=abc", "source=mains", "scale=99", "rates=1", "theme=pink", "selected=2"]:
            status, body = self.get("/cell.png?" + query)
            self.assertEqual(400, status, query)
            print(query, "->", status, body.decode().strip())
        self.assertIsNone(self.server.poll())

    def test_a_flood_of_renders_beyond_the_budget_is_answered_429(self):
        # A server of its own with a small budget (two sheets at once, one more a second), so the
        # answer does not depend on how fast this machine renders while the flood lasts.
        server, port = start_server(self.layout, "--render-budget", "10")
        try:
            with concurrent.futures.ThreadPoolExecutor(20) as pool:
                statuses = list(pool.map(lambda _: get(port, "/sheet.png")[0], range(40)))
            print("40 sheets at once:", {s: statuses.count(s) for s in set(statuses)})
            self.assertIn(200, statuses)
            self.assertIn(429, statuses)
            self.assertEqual({200, 429}, set(statuses))
            self.assertIsNone(server.poll())
        finally:
            stop_server(server)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
