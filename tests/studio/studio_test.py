#!/usr/bin/env python3
"""The skin studio in a real browser: zendrel serve on a free loopback port, driven by headless
Chromium through WebDriver. Usage: studio_test.py ZENDREL SOURCE_DIR SCRATCH_DIR [TEST...]"""
import concurrent.futures
import http.client
import math
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

ZENDREL, SOURCE, SCRATCH = sys.argv[1:4]


def read_bmp(path):
    """Rows of (r, g, b) from the 24-bit BMP zendrel render writes."""
    with open(path, "rb") as f:
        data = f.read()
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
c.width = img.naturalWidth || img.width; c.height = img.naturalHeight || img.height;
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
        self.driver.find_element("id", "stage").send_keys(Keys.ESCAPE)  # no element chosen
        if self.driver.find_element("id", "outlines").is_selected():
            self.driver.find_element("id", "outlines").click()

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

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def pointer_at(self, element_id, x, y):
        """Actions with the pointer over the middle of device pixel (x, y) of the 1x or the enlarged cell."""
        left, top, scale = self.js(
            "const i = document.getElementById(arguments[0]); i.scrollIntoView({block: 'center'}); "
            "const r = i.getBoundingClientRect(); return [r.left, r.top, r.width / 176]", element_id)
        def inside(start, p):  # a whole viewport pixel within the device pixel from start + p * scale
            at = math.floor(start + (p + 0.5) * scale)
            return at if at >= start + p * scale else at + 1
        actions = ActionChains(self.driver)
        actions.w3c_actions.pointer_action.move_to_location(inside(left, x), inside(top, y))
        return actions

    def wait_for_boxes(self):
        wait_for("the element boxes", lambda: self.js("return typeof boxes !== 'undefined' && boxes.length > 0"))

    def linked(self):
        """The outlined element and the layout lines marked with it."""
        return self.js("const b = document.querySelector('#boxes .box.linked'); return [b ? b.dataset.name : null, "
                       "[...document.querySelectorAll('#layout-text .line.linked')].map(l => Number(l.dataset.line))]")

    def lines_of(self, tag):
        """The lines of the original layout from the start tag of tag to its end."""
        lines = self.original.split("\n")
        first = next(i for i, l in enumerate(lines) if "<" + tag + " " in l)
        last = next(i for i in range(first, len(lines)) if ">" in lines[i])
        return list(range(first + 1, last + 2))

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
            "const b = [...document.querySelectorAll('#boxes .box')].map(b => b.dataset.name); "
            "return b.length > 1 && b"))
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
        # The page's defaults: battery, not selected, rates 90,600, the dark theme.
        expected = self.render("cell37.bmp", "--percent", "37", "--rates", "90,600")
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
        new_pixels = self.js(CANVAS_PIXELS, "cell")
        self.assertNotEqual(old_pixels, new_pixels)
        # The last edit, before and after, in the state both were rendered in, and what changed.
        caption = wait_for("the last edit", lambda: "changed" in self.js(
            "return document.getElementById('edit-caption').textContent") and
            self.js("return document.getElementById('edit-caption').textContent"))
        print("last edit:", caption)
        self.assertEqual(old_pixels, self.js(CANVAS_PIXELS, "before"))
        self.assertEqual(new_pixels, self.js(CANVAS_PIXELS, "after"))
        changed = sum(1 for y, row in enumerate(old_pixels) for x, p in enumerate(row) if p != new_pixels[y][x])
        self.assertTrue(caption.startswith("%d pixels changed" % changed), caption)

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
        findings = self.js("return document.getElementById('findings').textContent")
        self.assertIn("the layout does not read", findings)
        self.assertNotIn("no findings", findings)
        # The renders that follow are still of the last layout that read.
        wait_for("the cell of the new version", lambda: self.js(
            "const c = document.getElementById('cell'); return c.dataset.version === document.body.dataset.version"))
        self.assertEqual(good_pixels, self.js(CANVAS_PIXELS, "cell"))

    def test_the_pixel_under_the_pointer_and_the_pixel_grid(self):
        wait_for("the first cell", lambda: self.cell_shows(37))
        expected = self.render("cell37-pointer.bmp", "--percent", "37")
        for element_id, x, y in [("cell-zoomed", 66, 22), ("cell-zoomed", 175, 43), ("cell", 130, 10)]:
            self.pointer_at(element_id, x, y).perform()
            r, g, b = expected[y][x]
            shown = wait_for("the pixel readout", lambda: self.text("pixel-text").startswith("x %d," % x) and
                             self.text("pixel-text"))
            print(element_id, "->", shown)
            self.assertEqual("x %d, y %d  #%02X%02X%02X" % (x, y, r, g, b), shown)
        # A line along every device pixel's top and left edge at 4x; none at 3x.
        grid = self.driver.find_element("id", "grid")
        self.assertTrue(grid.is_displayed())
        alpha = self.js("const g = document.getElementById('grid').getContext('2d'); "
                        "return [8, 9, 10, 11, 12].map(x => g.getImageData(x, 2, 1, 1).data[3])")
        self.assertEqual([True, False, False, False, True], [a > 0 for a in alpha])
        Select(self.driver.find_element("id", "zoom")).select_by_visible_text("3")
        wait_for("no grid at 3x", lambda: not grid.is_displayed())
        Select(self.driver.find_element("id", "zoom")).select_by_visible_text("4")

    def test_an_element_and_its_layout_lines_are_linked_both_ways(self):
        self.wait_for_boxes()
        # Pointing at the gauge outlines it and marks the lines of its "skin" element.
        self.pointer_at("cell-zoomed", 66, 22).perform()
        self.assertEqual(["gauge", self.lines_of("skin")], wait_for("the gauge linked", lambda: (
            self.linked()[0] == "gauge" and self.linked())))
        # Pointing at the percent's line outlines the percent.
        percent_line = self.lines_of("percent")[0]
        ActionChains(self.driver).move_to_element(self.driver.find_element("id", "L%d" % percent_line)).perform()
        self.assertEqual(["percent", [percent_line]], wait_for("the percent linked", lambda: (
            self.linked()[0] == "percent" and self.linked())))
        # A click on the icon keeps it linked when the pointer has gone.
        self.pointer_at("cell-zoomed", 14, 22).click().perform()
        ActionChains(self.driver).move_to_element(self.driver.find_element("css selector", "header h1")).perform()
        self.assertEqual(["icon", self.lines_of("state")], wait_for("the icon linked", lambda: (
            self.linked()[0] == "icon" and self.linked())))

    def test_dragging_an_element_or_pressing_the_arrow_keys_moves_it_in_the_layout(self):
        self.wait_for_boxes()
        before = self.version()
        # The percent text (120, 5) dragged 3 pixels right and 1 down at 4x.
        self.pointer_at("cell-zoomed", 125, 10).click_and_hold().move_by_offset(6, 2).move_by_offset(6, 2) \
            .release().perform()
        moved = self.original.replace('<percent x="120" y="5"', '<percent x="123" y="6"')
        self.assertNotEqual(moved, self.original)
        wait_for("the dragged percent in the file", lambda: open(self.layout).read() == moved)
        self.wait_for_version_after(before)
        wait_for("the page's layout text", lambda: '<percent x="123" y="6"' in self.layout_text())
        # The percent stays selected: three presses of the left arrow take it back to x 120.
        stage = self.driver.find_element("id", "stage")
        for _ in range(3):
            stage.send_keys(Keys.ARROW_LEFT)
        keyed = self.original.replace('<percent x="120" y="5"', '<percent x="120" y="6"')
        try:
            wait_for("the keyed percent in the file", lambda: open(self.layout).read() == keyed)
        finally:
            print("move status:", self.text("move-status"))
        wait_for("the percent's outline at x 120, y 6", lambda: self.js(
            "const b = document.querySelector('#boxes .box.linked[data-name=percent]'); "
            "return b && !b.classList.contains('ghost') && b.style.left === '480px' && b.style.top === '24px'"))

    def test_the_unknown_level_is_a_state_of_its_own(self):
        wait_for("the first cell", lambda: self.cell_shows(37))
        self.driver.find_element("id", "unknown").click()
        try:
            self.assertFalse(self.driver.find_element("id", "percent").is_enabled())
            self.assertEqual("unknown (255)", self.text("percent-value"))
            expected = self.render("cell255.bmp", "--percent", "255")
            wait_for("the cell at the unknown level", lambda: self.cell_shows(255) and
                     self.js(CANVAS_PIXELS, "cell") == [[list(p) for p in row] for row in expected])
        finally:
            self.driver.find_element("id", "unknown").click()

    def test_the_sweep_plays_every_level_in_the_chosen_source_and_selection(self):
        wait_for("the first cell", lambda: self.cell_shows(37))
        self.driver.find_element("css selector", "input[name=source][value=external]").click()
        self.driver.find_element("id", "selected").click()
        try:
            # Every level the cell shows, and the pixels of the last.
            self.js("window.swept = []; new MutationObserver(() => { const c = document.getElementById('cell'); "
                    "swept.push(c.dataset.percent); if (c.dataset.percent === '100') { const k = "
                    "document.createElement('canvas'); k.width = 176; k.height = 44; const g = k.getContext('2d'); "
                    "g.drawImage(c, 0, 0); window.last = [...g.getImageData(0, 0, 176, 44).data]; } })"
                    ".observe(document.getElementById('cell'), {attributes: true, attributeFilter: ['data-percent']});")
            started = time.monotonic()
            self.driver.find_element("id", "sweep").click()
            wait_for("the sweep to begin", lambda: self.text("sweep") == "Stop")
            wait_for("the sweep to end", lambda: self.text("sweep") != "Stop", timeout=60)
            swept = self.js("return swept")
            print("the sweep showed %d frames in %.1f s" % (len(swept), time.monotonic() - started))
            levels = [int(p) for p in swept]
            levels = levels[levels.index(0):]  # before it, the cell of the state just chosen
            self.assertEqual(list(range(101)), levels[:101])
            self.assertEqual("37", self.js("return document.getElementById('percent').value"))
            expected = self.render("sweep100.bmp", "--percent", "100", "--source", "external", "--selected", "--charging")
            last = self.js("return window.last")
            self.assertEqual([c for row in expected for p in row for c in (*p, 255)], last)
        finally:
            self.driver.find_element("id", "selected").click()
            self.driver.find_element("css selector", "input[name=source][value=battery]").click()

    def test_charging_is_offered_only_on_external_power(self):
        charging = self.driver.find_element("id", "charging")
        self.assertFalse(charging.is_displayed())
        self.driver.find_element("css selector", "input[name=source][value=external]").click()
        try:
            self.assertTrue(charging.is_displayed())
            self.assertTrue(charging.is_selected())
        finally:
            self.driver.find_element("css selector", "input[name=source][value=battery]").click()
        self.assertFalse(charging.is_displayed())

    def test_the_page_fits_a_laptop_and_800_pixels(self):
        wait_for("the contact sheet", lambda: self.js("return document.getElementById('sheet').naturalWidth") > 1000)
        try:
            for width in (800, 1280):
                self.driver.set_window_size(width, 900)
                wait_for("the window at %d" % width, lambda: self.js("return window.innerWidth") == width)
                sizes = self.js(
                    "const d = document.documentElement, right = (e) => e.getBoundingClientRect().right; "
                    "return {page: [d.scrollWidth, d.clientWidth], "
                    "panels: Math.max(...[...document.querySelectorAll('.panel')].map(right)), "
                    "text: [document.getElementById('layout-text').scrollWidth, "
                    "       document.getElementById('layout-text').clientWidth], "
                    "sheet: [right(document.getElementById('sheet')), right(document.getElementById('sheet-panel'))]}")
                print(width, "px:", sizes)
                self.assertLessEqual(sizes["page"][0], sizes["page"][1], "the page scrolls sideways")
                self.assertLessEqual(sizes["panels"], sizes["page"][1], "a panel is cut")
                self.assertLessEqual(sizes["text"][0], sizes["text"][1], "a layout line is cut")
                self.assertLess(sizes["sheet"][0], sizes["sheet"][1], "the contact sheet is cut")
                self.driver.save_screenshot(os.path.join(SCRATCH, "studio-%d.png" % width))
        finally:
            self.driver.set_window_size(1400, 1500)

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
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
