#!/usr/bin/env python3
"""The README's picture of the skin studio: zendrel serve on a copy of the bundled example, in headless
Chromium, with the element boxes outlined, the percent text moved two pixels right by the arrow keys
(so the last edit shows), and the pointer on the gauge (so its layout lines and the pixel under it
show). Usage: studio-picture.py ZENDREL SOURCE_DIR SCRATCH_DIR OUT.png"""
import os
import shutil
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

ZENDREL, SOURCE, SCRATCH, OUT = sys.argv[1:5]


def wait_for(what, condition, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("studio-picture: timed out waiting for " + what)


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    skin = os.path.join(SCRATCH, "skin")
    shutil.copytree(os.path.join(SOURCE, "examples"), skin)
    layout = os.path.join(skin, "layout.xml")
    server = subprocess.Popen([ZENDREL, "serve", layout, "--port", "0", "--stop-after", "120"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(server.stdout.readline().split("http://127.0.0.1:")[1].split("/")[0])
    options = webdriver.ChromeOptions()
    for a in ["--headless", "--disable-gpu", "--window-size=1400,1500", "--no-first-run", "--hide-scrollbars",
              "--user-data-dir=" + os.path.join(SCRATCH, "profile")]:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    js = driver.execute_script
    try:
        driver.get("http://127.0.0.1:%d/" % port)
        wait_for("the element boxes", lambda: js("return typeof boxes !== 'undefined' && boxes.length > 0"))
        wait_for("the contact sheet", lambda: js("return document.getElementById('sheet').naturalWidth") > 1000)
        driver.find_element("id", "outlines").click()
        # The enlarged cell is 4x: device pixel (x, y) is at 4x + 2, 4y + 2 from its corner.
        stage = driver.find_element("id", "stage")
        at = lambda x, y: ActionChains(driver).move_to_element_with_offset(
            stage, 4 * x + 2 - stage.size["width"] // 2, 4 * y + 2 - stage.size["height"] // 2)
        at(125, 10).click().perform()
        for _ in range(2):
            stage.send_keys(Keys.ARROW_RIGHT)
        wait_for("the move in the file", lambda: '<percent x="122" y="5"' in open(layout).read())
        wait_for("the moved layout on the page",
                 lambda: '<percent x="122"' in js("return document.getElementById('layout-text').textContent"))
        wait_for("the last edit", lambda: "changed, within" in js(
            "return document.getElementById('edit-caption').textContent"))
        at(60, 20).perform()
        wait_for("the gauge linked", lambda: js("return !!document.querySelector('#boxes .box.linked[data-name=gauge]')"))
        js("window.scrollTo(0, 0)")
        time.sleep(0.3)
        driver.save_screenshot(OUT)
    finally:
        driver.quit()
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    main()
